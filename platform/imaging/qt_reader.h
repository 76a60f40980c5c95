#pragma once
// Qt's image readers as the imaging layer uses them: the reader key of each format and the
// process-wide allocation limit that follows the decoding limits.
namespace imaging {

// Qt's reader key for a format, or null when Qt does not decode it here.
const char* QtKey(int format);
// Sets Qt's allocation limit from the pixel limit (once) and silences libtiff's printing.
void ApplyQtAllocationLimit();

}  // namespace imaging

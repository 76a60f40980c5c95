/*
 * Builds the figures the editor shows for one page and for the whole message from lstat sizes of
 * the files the pages name in the working folder, so a missing file is simply absent rather than
 * an error.
 */
#include "page_details.h"

#include <sys/stat.h>

#include "editor_rules.h"
#include "mms_document.h"
#include "sound_length.h"

namespace editor {

bool EntryPresent(const char* path, int64_t* size) {
  struct stat st;
  // lstat gives a link's own size, not its target's; on failure *size is left as it was.
  if (::lstat(path, &st) != 0) return false;
  *size = static_cast<int64_t>(st.st_size);
  return true;
}

int64_t MessageBytes(const CMmsDocument& doc) {
  int64_t sum = 0;
  for (int p = 0; p < kMaxPages; ++p) {
    for (PageRecord::Slot s : {PageRecord::kText, PageRecord::kPicture, PageRecord::kSound}) {
      const std::string name = doc.Page(p).Name(s);
      int64_t size = 0;
      // Only the text, picture and sound slots are summed, and a file named by two pages is
      // counted twice.
      if (!name.empty() && EntryPresent(doc.WorkFile(name).c_str(), &size)) sum += size;
    }
  }
  return sum;
}

PageDetails ComputePageDetails(const CMmsDocument& doc, int page) {
  PageDetails d;
  const PageRecord& rec = doc.Page(page);
  int64_t size = 0;
  const std::string pictureName = rec.Name(PageRecord::kPicture);
  if (!pictureName.empty() && EntryPresent(doc.WorkFile(pictureName).c_str(), &size)) {
    d.picturePresent = true;
    d.pictureK = ItemSizeK(size);
  }
  const std::string soundName = rec.Name(PageRecord::kSound);
  const std::string sound = doc.WorkFile(soundName);
  if (!soundName.empty() && EntryPresent(sound.c_str(), &size)) {
    d.soundPresent = true;
    d.soundK = ItemSizeK(size);
    d.soundIsAmr = NameHolds(sound, ".amr");
    // The length is measured from the sound file itself, through its working-folder path.
    d.soundMs = sound::MeasureSoundMs(sound);
  }
  d.totalBytes = MessageBytes(doc);
  d.totalK = TotalSizeK(d.totalBytes);
  return d;
}

int CountContentPages(const CMmsDocument& doc, int* first) {
  int count = 0;
  *first = -1;
  // Only pages 0 to 19 are counted, although a message holds forty.
  for (int p = 0; p < 20; ++p) {
    const PageRecord& rec = doc.Page(p);
    if (rec.Name(PageRecord::kText).empty() && rec.Name(PageRecord::kPicture).empty() &&
        rec.Name(PageRecord::kSound).empty())
      continue;
    if (count++ == 0) *first = p;
  }
  return count;
}

}  // namespace editor

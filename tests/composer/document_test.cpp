#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "document_test_util.h"
#include "imaging.h"
#include "mms_document.h"
#include "qxm_format.h"
#include "test_support.h"

using namespace doctest_util;

namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

class RecordingDoc : public CMmsDocument {
 public:
  std::vector<std::string> fileErrors;
  std::vector<std::string> tooLarge;
  std::vector<int64_t> caps;  // the cap each refusal names

 protected:
  void OnFileError(const std::string& path) override { fileErrors.push_back(path); }
  void OnFileTooLarge(const std::string& path, int64_t capBytes) override {
    tooLarge.push_back(path);
    caps.push_back(capBytes);
  }
};

class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir((dir / "MakeTemp").c_str(), 0755);
    doc.m_strWorkFolder = dir / "MakeTemp";
    doc.m_pictureRule = [this] { return rule; };
    doc.InitPages();
  }
  std::string Work(const std::string& name) const { return dir / ("MakeTemp/" + name); }
  std::string Source(const std::string& name, const std::string& bytes) {
    WriteAll(dir / name, bytes);
    return dir / name;
  }
  std::string PictureFile(const std::string& name, int w, int h, const char* writer) {
    return Source(name, Encoded(Drawn(w, h), writer));
  }
  static imaging::Picture Decoded(const std::string& path) {
    return imaging::Picture(path, 0);
  }

  ScratchDir dir;
  PictureRule rule;
  RecordingDoc doc;
};

TEST_F(DocumentTest, PictureRule) {
  const struct {
    const char* file;
    const char* writer;
    int w, h;
    int keep;
    const char* name;  // page 0's picture name afterwards
    int outW, outH;
    bool copied;  // bytes unchanged
  } cases[] = {
      {"a.jpg", "jpeg", 320, 240, 1, "00.jpg", 160, 120, false},
      {"b.png", "png", 100, 300, 1, "00.jpg", 66, 200, false},
      {"c.jpg", "jpeg", 150, 150, 1, "00.jpg", 150, 150, true},
      {"d.jpg", "jpeg", 150, 150, 0, "00.jpg", 150, 150, false},
      {"e.png", "png", 150, 150, 1, "00.jpg", 150, 150, false},
      {"f.gif", "gif", 1000, 1000, 1, "00.gif", 1000, 1000, true},
      {"g.png", "png", 2000, 100, 1, "00.jpg", 160, 8, false},
      {"h.png", "png", 5000, 2, 1, "00.jpg", 5000, 2, false},
      {"i.bmp", "bmp", 400, 1000, 1, "00.jpg", 80, 200, false},
      {"Photo.JPEG", "jpeg", 160, 200, 1, "00.jpg", 160, 200, true},
      {"noext", "png", 90, 40, 1, "00.jpg", 90, 40, false},
      {"k.jpg", "png", 30, 20, 1, "00.jpg", 30, 20, false},  // wrong extension: detected
      {"l.jpg", "jpeg", 161, 100, 1, "00.jpg", 160, 99, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    rule.keepSmallJpeg = c.keep;
    doc.Clear();
    const std::string src = PictureFile(c.file, c.w, c.h, c.writer);
    ASSERT_EQ(doc.SetPicture(0, src, 1), 1);
    EXPECT_EQ(doc.Page(0).Name(PageRecord::kPicture), c.name);
    EXPECT_EQ(doc.m_bModified, 1);
    const std::string out = Work(c.name);
    EXPECT_EQ(ReadAll(out) == ReadAll(src), c.copied);
    imaging::Picture p = Decoded(out);
    ASSERT_TRUE(p.IsValid());
    EXPECT_EQ(p.Width(), c.outW);
    EXPECT_EQ(p.Height(), c.outH);
    EXPECT_EQ(p.DecodedFormat(), std::string(c.name).find(".gif") != std::string::npos
                                     ? imaging::kGif
                                     : imaging::kJpg);
  }
}

TEST_F(DocumentTest, PictureRuleUsesTheQualityAndTheMaximumSize) {
  rule.keepSmallJpeg = 0;
  const std::string src = PictureFile("q.jpg", 120, 90, "jpeg");
  std::vector<std::string> outputs;
  for (int quality : {40, 100, 256 + 40}) {  // only the low byte counts
    rule.jpegQuality = quality;
    ASSERT_EQ(doc.SetPicture(3, src, 0), 1);
    outputs.push_back(ReadAll(Work("03.jpg")));
  }
  EXPECT_NE(outputs[0], outputs[1]);
  EXPECT_EQ(outputs[0], outputs[2]);
  rule.maxWidth = 60;
  rule.maxHeight = 800;
  ASSERT_EQ(doc.SetPicture(3, src, 0), 1);
  EXPECT_EQ(Decoded(Work("03.jpg")).Width(), 60);
  EXPECT_EQ(Decoded(Work("03.jpg")).Height(), 45);
}

TEST_F(DocumentTest, UnusablePictureChangesNothing) {
  ASSERT_EQ(doc.SetPicture(2, PictureFile("ok.png", 40, 30, "png"), 0), 1);
  const std::string before = ReadAll(Work("02.jpg"));
  doc.m_bModified = 0;
  const std::string cases[] = {
      dir / "missing.png",
      Source("corrupt.jpg", "\xFF\xD8\xFF\xE0 definitely not a picture"),
      Source("empty.png", ""),
      Source("cut.png", Encoded(Drawn(40, 30), "png").substr(0, 30)),
  };
  for (const std::string& src : cases) {
    EXPECT_EQ(doc.SetPicture(2, src, 0), 0) << src;
    EXPECT_EQ(doc.Page(2).Name(PageRecord::kPicture), "02.jpg");
    EXPECT_EQ(ReadAll(Work("02.jpg")), before);
    EXPECT_EQ(doc.m_bModified, 0);
  }
}

TEST_F(DocumentTest, PictureFallsBackToGifAndFailsWhenNothingCanBeWritten) {
  const std::string src = PictureFile("p.png", 20, 10, "png");
  ::mkdir(Work("04.jpg").c_str(), 0755);  // the JPEG cannot replace a folder
  ASSERT_EQ(doc.SetPicture(4, src, 0), 1);
  EXPECT_EQ(doc.Page(4).Name(PageRecord::kPicture), "04.gif");
  EXPECT_EQ(Decoded(Work("04.gif")).Width(), 20);

  ::mkdir(Work("05.jpg").c_str(), 0755);
  ::mkdir(Work("05.gif").c_str(), 0755);
  doc.m_bModified = 0;
  EXPECT_EQ(doc.SetPicture(5, src, 0), 0);
  EXPECT_EQ(doc.Page(5).Name(PageRecord::kPicture), "");
  EXPECT_EQ(doc.m_bModified, 0);
  EXPECT_EQ(doc.SetPicture(5, PictureFile("anim.gif", 5, 5, "gif"), 0), 0);
  EXPECT_EQ(doc.Page(5).Name(PageRecord::kPicture), "");
}

// The size rule: width first in truncating arithmetic, the height step from what the width
// step gave; a side computing below 1 resamples nothing and ends the rule.
TEST(PictureFitSteps, WidthFirstAndTruncating) {
  const struct {
    int32_t w, h, maxW, maxH;
    std::vector<std::pair<int32_t, int32_t>> steps;
  } cases[] = {
      {320, 240, 160, 200, {{160, 120}}},
      {100, 300, 160, 200, {{66, 200}}},
      {300, 500, 160, 200, {{160, 266}, {120, 200}}},  // 200 * 160 / 266, not 200 * 300 / 500
      {150, 150, 160, 200, {}},
      {160, 200, 160, 200, {}},
      {161, 100, 160, 200, {{160, 99}}},
      {5000, 2, 160, 200, {}},                // 160 * 2 / 5000 = 0
      {1, 300, 160, 200, {}},                 // 200 * 1 / 300 = 0
      {3, 100, 2, 3, {{2, 66}}},              // then 3 * 2 / 66 = 0
      {10, 10, 0, -5, {}},                    // no height step after the width step gave 0
      {10, 10, -4, 200, {}},
  };
  for (const auto& c : cases) {
    PictureRule rule;
    rule.maxWidth = c.maxW;
    rule.maxHeight = c.maxH;
    std::vector<std::pair<int32_t, int32_t>> got;
    for (const PictureStep& s : PictureFitSteps(c.w, c.h, rule)) got.emplace_back(s.width, s.height);
    EXPECT_EQ(got, c.steps) << c.w << "x" << c.h << " in " << c.maxW << "x" << c.maxH;
  }
}

// The page JPEG by the general path: the whole picture decoded, resampled by the steps and
// encoded at the rule's quality.
std::string GeneralPageJpeg(const std::string& bytes, int format, const PictureRule& rule) {
  imaging::Picture p;
  if (!p.LoadFromMemory(bytes, format) || p.Image().isNull()) return "load failed";
  for (const PictureStep& s : PictureFitSteps(p.Width(), p.Height(), rule)) p.Resample(s.width, s.height);
  p.SetJpegQuality(static_cast<uint8_t>(PictureJpegQuality(rule)));
  std::string out;
  return p.Encode(imaging::kJpg, &out) ? out : "encode failed";
}

// The fast path gives the general path's bytes exactly, in every layout it takes.
TEST(PictureFitFast, SameBytesAsTheGeneralPath) {
  const JpegKind k444{"4:4:4", 1, 1}, k420{"4:2:0", 2, 2}, k422{"4:2:2", 2, 1}, grey{"grey", 1, 1, false, true};
  const JpegKind k1x4{"1x4", 1, 4}, k3x2{"3x2", 3, 2}, progressive{"progressive", 2, 2, true};
  const struct {
    JpegKind kind;
    int w, h;
    int32_t maxW, maxH, quality;
    int format;
  } cases[] = {
      {k444, 640, 480, 160, 200, 60, imaging::kJpg},   // width step only
      {k420, 640, 480, 160, 200, 60, imaging::kJpg},
      {k422, 100, 500, 160, 200, 75, imaging::kJpg},   // height step only
      {k420, 300, 500, 160, 200, 60, imaging::kJpg},   // both steps
      {grey, 333, 251, 160, 200, 60, imaging::kJpg},   // odd sizes
      {k420, 5, 401, 160, 200, 60, imaging::kJpg},     // 4:2:0 too narrow to skip rows
      {k1x4, 257, 333, 160, 200, 60, imaging::kJpg},
      {k3x2, 199, 611, 160, 200, 40, imaging::kJpg},
      {progressive, 401, 299, 160, 200, 60, imaging::kJpg},
      {k420, 170, 2, 160, 200, 60, imaging::kJpg},     // to 160 x 1
      {k444, 2, 400, 160, 200, 60, imaging::kJpg},     // to 1 x 200
      {k444, 3, 5, 1, 2, 60, imaging::kJpg},           // to 1 x 1
      {k420, 3, 100, 2, 3, 60, imaging::kJpg},         // the height step computes 0
      {k444, 400, 300, 160, 200, 256 + 90, imaging::kJpg},  // the low byte of the quality
      {k420, 400, 300, 160, 200, 60, imaging::kPng},   // named otherwise: detected as JPEG first
      {k420, 400, 300, 160, 200, 60, imaging::kUnknown},
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.kind.name) + " " + std::to_string(c.w) + "x" + std::to_string(c.h) +
                             " in " + std::to_string(c.maxW) + "x" + std::to_string(c.maxH);
    const std::string bytes = MakeJpeg(c.w, c.h, c.kind);
    PictureRule rule;
    rule.maxWidth = c.maxW;
    rule.maxHeight = c.maxH;
    rule.jpegQuality = c.quality;
    std::string fast;
    ASSERT_TRUE(FitPageJpeg(bytes, c.format, rule, &fast)) << what;
    EXPECT_TRUE(fast == GeneralPageJpeg(bytes, c.format, rule)) << what;
  }
}

// Where the general path would not keep the bytes as a row-sampled JPEG, or would not
// resample it, the fast path declines and leaves the output alone.
TEST(PictureFitFast, DeclinesWhereTheGeneralPathDiffers) {
  const JpegKind k420{"4:2:0", 2, 2}, cmyk{"CMYK", 1, 1, false, false, true}, progressive{"progressive", 2, 2, true};
  const std::string jpeg = MakeJpeg(400, 300, k420);
  const imaging::Limits saved = imaging::GetLimits();
  imaging::Limits fewPixels = saved, fewScans = saved, smallFiles = saved;
  fewPixels.maxPixels = 400 * 300 - 1;
  fewScans.maxJpegScans = 3;
  smallFiles.maxFileBytes = static_cast<int64_t>(jpeg.size()) - 1;
  const struct {
    const char* what;
    std::string bytes;
    int format;
    imaging::Limits limits;
  } cases[] = {
      {"fits already", MakeJpeg(150, 150, k420), imaging::kJpg, saved},
      {"width step computes 0", MakeJpeg(5000, 2, k420), imaging::kJpg, saved},
      {"CMYK", MakeJpeg(400, 300, cmyk), imaging::kJpg, saved},
      {"PNG bytes", Encoded(Drawn(400, 300), "png"), imaging::kJpg, saved},
      {"named TGA: the TGA decoder goes first", jpeg, imaging::kTga, saved},
      {"header cut", jpeg.substr(0, 120), imaging::kJpg, saved},
      {"empty", "", imaging::kJpg, saved},
      {"over the pixel limit", jpeg, imaging::kJpg, fewPixels},
      {"too many scans", MakeJpeg(400, 300, progressive), imaging::kJpg, fewScans},
      {"over the file cap", jpeg, imaging::kJpg, smallFiles},
  };
  for (const auto& c : cases) {
    imaging::SetLimits(c.limits);
    PictureRule rule;
    std::string out = "untouched";
    EXPECT_FALSE(FitPageJpeg(c.bytes, c.format, rule, &out)) << c.what;
    EXPECT_TRUE(out == "untouched") << c.what;
  }
  imaging::SetLimits(saved);
}

// A JPEG page file is the general path's bytes; a JPEG named .tga is decoded as TGA first,
// which refuses it, so it ends the same; the GIF fallback still has a picture to encode.
TEST_F(DocumentTest, JpegPagePictureIsTheGeneralPathsBytes) {
  rule.keepSmallJpeg = 0;
  const std::string bytes = MakeJpeg(640, 480, JpegKind{"4:2:0", 2, 2});
  const std::string expected = GeneralPageJpeg(bytes, imaging::kJpg, rule);
  ASSERT_EQ(doc.SetPicture(0, Source("photo.jpg", bytes), 0), 1);
  EXPECT_EQ(doc.Page(0).Name(PageRecord::kPicture), "00.jpg");
  EXPECT_TRUE(ReadAll(Work("00.jpg")) == expected);
  ASSERT_EQ(doc.SetPicture(1, Source("photo.tga", bytes), 0), 1);
  EXPECT_TRUE(ReadAll(Work("01.jpg")) == expected);

  ::mkdir(Work("02.jpg").c_str(), 0755);  // the JPEG cannot replace a folder
  ASSERT_EQ(doc.SetPicture(2, Source("again.jpg", bytes), 0), 1);
  EXPECT_EQ(doc.Page(2).Name(PageRecord::kPicture), "02.gif");
  imaging::Picture general;
  ASSERT_TRUE(general.LoadFromMemory(bytes, imaging::kJpg));
  ASSERT_TRUE(general.Resample(160, 120));
  std::string gif;
  ASSERT_TRUE(general.Encode(imaging::kGif, &gif));
  EXPECT_TRUE(ReadAll(Work("02.gif")) == gif);
}

TEST_F(DocumentTest, SoundExtensionRule) {
  const struct {
    const char* source;
    const char* name;
  } cases[] = {
      {"a.WAV", "07.mid"}, {"b.Amr", "07.amr"}, {"c.mp3", "07.mp3"}, {"d.MMF", "07.mmf"},
      {"e.aac", "07.aac"}, {"f.mfm", "07.mfm"}, {"g.adp", "07.adp"}, {"h.mid", "07.mid"},
      {"noext", "07.mid"}, {"i.amr.txt", "07.mid"}, {"j.xamr", "07.amr"}, {"k.ogg", "07.mid"},
  };
  for (const auto& c : cases) {
    const std::string bytes = std::string("sound of ") + c.source + std::string(3, '\0');
    const std::string src = Source(c.source, bytes);
    doc.m_bModified = 0;
    EXPECT_EQ(doc.SetSound(7, src), Work(c.name)) << c.source;
    EXPECT_EQ(doc.Page(7).Name(PageRecord::kSound), c.name) << c.source;
    EXPECT_EQ(ReadAll(Work(c.name)), bytes) << c.source;
    EXPECT_EQ(doc.m_bModified, 1);
  }
  doc.m_bModified = 0;
  EXPECT_EQ(doc.SetSound(7, dir / "missing.amr"), "");
  EXPECT_EQ(doc.Page(7).Name(PageRecord::kSound), "07.mid");
  EXPECT_EQ(doc.m_bModified, 0);
}

TEST_F(DocumentTest, TextIsWrittenAsGivenAndRemovedWhenEmpty) {
  const std::string gbkText = "ab\r\n\xC4\xE3\xBA\xC3";  // CR LF kept, GBK bytes as they are
  ASSERT_EQ(doc.SetText(9, "abc", 0), 1);
  EXPECT_EQ(ReadAll(Work("09.txt")), "abc");
  ASSERT_EQ(doc.SetText(9, gbkText, 0), 1);
  EXPECT_EQ(ReadAll(Work("09.txt")), gbkText);
  EXPECT_EQ(doc.Page(9).Name(PageRecord::kText), "09.txt");
  doc.m_bModified = 0;
  ASSERT_EQ(doc.SetText(9, "", 0), 1);
  EXPECT_FALSE(Exists(Work("09.txt")));
  EXPECT_EQ(doc.Page(9).Name(PageRecord::kText), "");
  EXPECT_EQ(doc.m_bModified, 1);
  doc.m_bModified = 0;
  ASSERT_EQ(doc.DeleteText(9), 1);  // nothing left to delete
  EXPECT_EQ(doc.m_bModified, 1);
  EXPECT_TRUE(doc.fileErrors.empty());
}

TEST_F(DocumentTest, TextThatCannotBeWrittenOrDeleted) {
  ASSERT_EQ(doc.SetText(1, "old", 0), 1);
  doc.m_bModified = 0;
  // 01.txt replaced by a folder with something in it: neither written nor deleted.
  ::unlink(Work("01.txt").c_str());
  ::mkdir(Work("01.txt").c_str(), 0755);
  WriteAll(Work("01.txt/inner"), "x");
  EXPECT_EQ(doc.SetText(1, "new", 0), 0);
  EXPECT_EQ(doc.Page(1).Name(PageRecord::kText), "01.txt");
  EXPECT_EQ(doc.m_bModified, 0);
  EXPECT_EQ(doc.DeleteText(1), 0);
  EXPECT_EQ(doc.Page(1).Name(PageRecord::kText), "");
  EXPECT_EQ(doc.m_bModified, 0);
  ASSERT_EQ(doc.fileErrors.size(), 1u);
  EXPECT_EQ(doc.fileErrors[0], Work("01.txt"));
  // A working folder that does not exist: nothing is named.
  doc.m_strWorkFolder = dir / "gone";
  EXPECT_EQ(doc.SetText(2, "abc", 0), 0);
  EXPECT_EQ(doc.SetSound(2, Source("s.amr", "AMR")), "");
  EXPECT_EQ(doc.SetPicture(2, PictureFile("x.png", 4, 4, "png"), 0), 0);
  EXPECT_FALSE(doc.Page(2).HasAnyName());
}

TEST_F(DocumentTest, PageFilesReplaceLinksInsteadOfWritingThroughThem) {
  WriteAll(dir / "outside.txt", "keep me");
  ASSERT_EQ(::symlink((dir / "outside.txt").c_str(), Work("00.txt").c_str()), 0);
  ASSERT_EQ(doc.SetText(0, "page text", 0), 1);
  EXPECT_EQ(ReadAll(dir / "outside.txt"), "keep me");
  EXPECT_EQ(ReadAll(Work("00.txt")), "page text");
}

TEST_F(DocumentTest, ChosenSourcesMayBeLinks) {
  const std::string picture = PictureFile("real.png", 30, 20, "png");
  const std::string sound = Source("real.amr", "AMR bytes");
  ASSERT_EQ(::symlink(picture.c_str(), (dir / "link.png").c_str()), 0);
  ASSERT_EQ(::symlink(sound.c_str(), (dir / "link.amr").c_str()), 0);
  ASSERT_EQ(doc.SetPicture(0, dir / "link.png", 0), 1);
  EXPECT_EQ(Decoded(Work("00.jpg")).Width(), 30);
  ASSERT_EQ(doc.SetSound(0, dir / "link.amr"), Work("00.amr"));
  EXPECT_EQ(ReadAll(Work("00.amr")), "AMR bytes");
}

TEST_F(DocumentTest, DeletesKeepFilesAndClearEmptiesEverything) {
  ASSERT_EQ(doc.SetPicture(0, PictureFile("a.png", 10, 10, "png"), 0), 1);
  ASSERT_NE(doc.SetSound(0, Source("a.amr", "AMR")), "");
  doc.m_bModified = 0;
  doc.DeletePicture(0);
  EXPECT_EQ(doc.m_bModified, 1);
  doc.DeleteSound(0);
  EXPECT_FALSE(doc.Page(0).HasAnyName());
  EXPECT_TRUE(Exists(Work("00.jpg")));
  EXPECT_TRUE(Exists(Work("00.amr")));

  ::mkdir(Work("sub").c_str(), 0755);
  doc.Page(3).playTime = 17;
  doc.m_bAutoTurn = 1;
  doc.m_strPath = dir / "x.qxm";
  imaging::Picture frame;
  doc.m_pCurFrame = &frame;
  doc.Clear();
  EXPECT_EQ(ListFolder(Work("")), std::set<std::string>{"sub"});  // a subfolder stays
  EXPECT_EQ(doc.m_bModified, 0);
  EXPECT_EQ(doc.m_strPath, "");
  EXPECT_EQ(doc.m_pCurFrame, nullptr);
  EXPECT_EQ(doc.m_bAutoTurn, 1);
  for (int p = 0; p < kMaxPages; ++p) {
    EXPECT_EQ(doc.Page(p).playTime, 5);
    EXPECT_FALSE(doc.Page(p).HasAnyName());
  }
}

TEST_F(DocumentTest, FileHelpers) {
  const struct {
    const char* path;
    const char* ext;
    int type;
  } cases[] = {
      {"/a/b/Photo.JPEG", "JPEG", 3}, {"x.tar.gz", "gz", 0}, {"noext", "", 0},
      {"/dir.d/file", "d/file", 0},   {"a.", "", 0},        {"b.Gif", "Gif", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CMmsDocument::GetFileExt(c.path), c.ext) << c.path;
    EXPECT_EQ(CMmsDocument::GetImageType(CMmsDocument::GetFileExt(c.path)), c.type) << c.path;
  }
  std::string buf = "stale";
  EXPECT_EQ(CMmsDocument::ReadWholeFile(Source("f.bin", std::string("a\0b", 3)), &buf), 3);
  EXPECT_EQ(buf, std::string("a\0b", 3));
  EXPECT_EQ(CMmsDocument::ReadWholeFile(dir / "none", &buf), 0);
  EXPECT_EQ(buf, "");
  EXPECT_EQ(CMmsDocument::GetFileSize(dir / "f.bin"), 3);
  EXPECT_EQ(CMmsDocument::GetFileSize(dir / "none"), 0);
}

TEST_F(DocumentTest, SaveAsAndOpenOutcomes) {
  // Nothing to save: refused, also with a target; the path is emptied.
  doc.m_strPath = dir / "earlier.qxm";
  EXPECT_EQ(doc.SaveAs(dir / "a.qxm", 1), 0);
  EXPECT_EQ(doc.m_strPath, "");
  EXPECT_FALSE(Exists(dir / "a.qxm"));

  ASSERT_EQ(doc.SetText(0, "hello", 0), 1);
  EXPECT_EQ(doc.SaveAs("", 1), 0);
  // The writer fails: 0, still modified, no path that looks saved.
  EXPECT_EQ(doc.SaveAs(dir / "no-such-folder/a.qxm", 1), 0);
  EXPECT_EQ(doc.m_bModified, 1);
  EXPECT_EQ(doc.m_strPath, "");
  // Inside the working folder: refused (reading it back would empty the folder first).
  EXPECT_EQ(doc.SaveAs(Work("inside.qxm"), 1), 0);
  EXPECT_EQ(doc.SaveAs(dir / "MakeTemp/../MakeTemp/inside.qxm", 1), 0);
  EXPECT_FALSE(Exists(Work("inside.qxm")));
  EXPECT_EQ(doc.m_bModified, 1);

  ASSERT_EQ(doc.SaveAs(dir / "Good.QXM", 1), 1);
  EXPECT_EQ(doc.m_bModified, 0);
  EXPECT_EQ(doc.m_strPath, dir / "Good.QXM");
  EXPECT_TRUE(Exists(dir / "good.qxm"));

  // Open: an empty path or one inside the working folder changes nothing.
  EXPECT_EQ(doc.Open(""), 0);
  WriteAll(Work("copy.qxm"), ReadAll(dir / "good.qxm"));
  EXPECT_EQ(doc.Open(Work("copy.qxm")), 0);
  EXPECT_TRUE(Exists(Work("copy.qxm")));
  EXPECT_EQ(doc.Page(0).Name(PageRecord::kText), "00.txt");
  // An unreadable file opens as an empty message with its path.
  EXPECT_EQ(doc.Open(dir / "missing.qxm"), 1);
  EXPECT_EQ(doc.m_strPath, dir / "missing.qxm");
  EXPECT_FALSE(doc.Page(0).HasAnyName());
  EXPECT_TRUE(ListFolder(Work("")).empty());
  // And the saved one reads back.
  EXPECT_EQ(doc.Open(dir / "good.qxm"), 1);
  EXPECT_EQ(ReadAll(Work(doc.Page(0).Name(PageRecord::kText))), "hello");
}

// One cap for what a page file may hold: a file over it is refused where it is set, and a
// page file or a message over it fails the save instead of being left out.
TEST_F(DocumentTest, PageFilesOverTheCapAreRefusedWhenSetAndFailTheSave) {
  const std::string over(static_cast<size_t>(qxm::kMaxFileBytes) + 1, 's');
  const std::string bigSound = Source("big.amr", over);
  const std::string bigGif = Source("big.gif", "GIF89a" + over);
  EXPECT_EQ(doc.SetSound(2, bigSound), "");
  EXPECT_EQ(doc.SetPicture(2, bigGif, 0), 0);
  EXPECT_EQ(doc.SetText(2, over, 0), 0);
  EXPECT_EQ(doc.tooLarge, (std::vector<std::string>{bigSound, bigGif, Work("02.txt")}));
  EXPECT_EQ(doc.caps, std::vector<int64_t>(3, qxm::kMaxFileBytes));
  EXPECT_FALSE(doc.Page(2).HasAnyName());
  EXPECT_TRUE(ListFolder(Work("")).empty());
  EXPECT_EQ(doc.m_bModified, 0);

  // A page file at the cap is taken, but the message it makes is over the cap.
  doc.tooLarge.clear();
  ASSERT_EQ(doc.SetSound(3, Source("full.amr", over.substr(1))), Work("03.amr"));
  EXPECT_EQ(doc.SaveAs(dir / "m.qxm", 1), 0);
  EXPECT_EQ(doc.tooLarge, (std::vector<std::string>{dir / "m.qxm"}));
  EXPECT_FALSE(Exists(dir / "m.qxm"));
  EXPECT_EQ(doc.m_bModified, 1);

  // A page file that grew over the cap in the working folder fails the save too.
  doc.Clear();
  doc.tooLarge.clear();
  ASSERT_EQ(doc.SetText(0, "hello", 0), 1);
  WriteAll(Work("00.mid"), over);
  doc.Page(0).SetName(PageRecord::kSound, "00.mid");
  EXPECT_EQ(doc.SaveAs(dir / "m.qxm", 1), 0);
  EXPECT_EQ(doc.tooLarge, (std::vector<std::string>{Work("00.mid")}));
  EXPECT_FALSE(Exists(dir / "m.qxm"));
  // Without it the message saves.
  doc.DeleteSound(0);
  EXPECT_EQ(doc.SaveAs(dir / "m.qxm", 1), 1);
}

// A FIFO in place of a picture, a sound or a message is refused at once.
TEST_F(DocumentTest, FifoInPlaceOfAPictureSoundOrMessage) {
  const std::string pictures[] = {dir / "pipe.jpg", dir / "pipe.gif"};
  for (const std::string& fifo : pictures) {
    ASSERT_TRUE(testsupport::MakeFifo(fifo));
    int r = -1;
    EXPECT_TRUE(testsupport::ReturnsDespiteFifo(fifo, [&] { r = doc.SetPicture(0, fifo, 0); })) << fifo;
    EXPECT_EQ(r, 0) << fifo;
  }
  const std::string sound = dir / "pipe.amr";
  ASSERT_TRUE(testsupport::MakeFifo(sound));
  std::string copy = "x";
  EXPECT_TRUE(testsupport::ReturnsDespiteFifo(sound, [&] { copy = doc.SetSound(0, sound); }));
  EXPECT_EQ(copy, "");
  EXPECT_FALSE(doc.Page(0).HasAnyName());

  ASSERT_EQ(doc.SetText(1, "kept until the open clears it", 0), 1);
  const std::string message = dir / "pipe.qxm";
  ASSERT_TRUE(testsupport::MakeFifo(message));
  int opened = -1;
  EXPECT_TRUE(testsupport::ReturnsDespiteFifo(message, [&] { opened = doc.Open(message); }));
  EXPECT_EQ(opened, 1);  // opens as an empty message, as an unreadable file does
  EXPECT_FALSE(doc.Page(1).HasAnyName());
}

// Pages filled in block order after a read carry their own numbers, so changing one page
// never touches a file another page names.
TEST_F(DocumentTest, PagesNeverShareFilesAfterARead) {
  ASSERT_EQ(doc.SetText(0, "zero", 0), 1);
  ASSERT_EQ(doc.SetText(5, "five", 0), 1);
  ASSERT_EQ(doc.SetPicture(5, PictureFile("p.png", 30, 20, "png"), 0), 1);
  ASSERT_NE(doc.SetSound(5, Source("s.amr", "AMR five")), "");
  ASSERT_EQ(doc.SaveAs(dir / "two.qxm", 0), 1);
  const std::string picture = ReadAll(Work("05.jpg"));

  ASSERT_EQ(doc.Open(dir / "two.qxm"), 1);
  EXPECT_EQ(doc.Page(1).Name(PageRecord::kText), "01.txt");
  EXPECT_EQ(doc.Page(1).Name(PageRecord::kPicture), "01.jpg");
  EXPECT_EQ(doc.Page(1).Name(PageRecord::kSound), "01.amr");
  EXPECT_EQ(ReadAll(Work("01.txt")), "five");
  EXPECT_EQ(ReadAll(Work("01.jpg")), picture);
  ASSERT_EQ(doc.SetText(5, "new five", 0), 1);
  ASSERT_EQ(doc.DeleteText(5), 1);
  ASSERT_EQ(doc.SetPicture(5, PictureFile("q.png", 8, 8, "png"), 0), 1);
  EXPECT_EQ(ReadAll(Work("01.txt")), "five");
  EXPECT_EQ(ReadAll(Work("01.jpg")), picture);

  // A page that still names another page's file (set by hand) is moved to its own
  // number before that page's file changes.
  doc.Page(2).SetName(PageRecord::kText, "07.txt");
  WriteAll(Work("07.txt"), "two's text");
  ASSERT_EQ(doc.SetText(7, "seven", 0), 1);
  EXPECT_EQ(doc.Page(2).Name(PageRecord::kText), "02.txt");
  EXPECT_EQ(ReadAll(Work("02.txt")), "two's text");
  EXPECT_EQ(ReadAll(Work("07.txt")), "seven");
  doc.Page(3).SetName(PageRecord::kSound, "08.amr");
  WriteAll(Work("08.amr"), "three's sound");
  ASSERT_EQ(doc.DeleteText(8), 1);
  ASSERT_NE(doc.SetSound(8, Source("t.amr", "eight")), "");
  EXPECT_EQ(doc.Page(3).Name(PageRecord::kSound), "03.amr");
  EXPECT_EQ(ReadAll(Work("03.amr")), "three's sound");
}

}  // namespace

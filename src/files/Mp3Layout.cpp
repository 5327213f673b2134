// Where the tags and the first frame of an MP3 file lie, read with TagLib.
// TagLib reads through a read-only stream over our own ByteSource, so it
// sees exactly the bytes (and the size) that the append then copies, and the
// fuzzers can run the same code on memory.

#include "files/FileStream.h"
#include "files/Readers_p.h"
#include "files/VkWave.h"

#include <taglib/apefooter.h>
#include <taglib/apetag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/taglib.h>
#include <taglib/tiostream.h>

#include <algorithm>

namespace tw::files {

namespace {

constexpr int64_t kId3v1Bytes = 128;

// TagLib 2 gave the stream interface 64-bit offsets and size_t lengths.
#if TAGLIB_MAJOR_VERSION >= 2
using TagOffset = TagLib::offset_t;
using TagStart = TagLib::offset_t;
using TagLength = size_t;
#else
using TagOffset = long;
using TagStart = unsigned long;
using TagLength = unsigned long;
#endif

// A read-only TagLib stream over a ByteSource.  Reads are clamped to the
// source's size, so a tag that claims a huge size cannot make TagLib
// allocate more than the source holds.
class SourceTagStream final : public TagLib::IOStream {
public:
  explicit SourceTagStream(const detail::ByteSource &source) : source_(source) {}

  TagLib::FileName name() const override { return ""; }

  TagLib::ByteVector readBlock(TagLength length) override {
    const int64_t size = source_.Size();
    if (position_ < 0 || position_ >= size || length == 0)
      return TagLib::ByteVector();
    const auto bytes = static_cast<unsigned int>(
        std::min<uint64_t>({length, static_cast<uint64_t>(size - position_), kMaxBlockBytes}));
    TagLib::ByteVector block(bytes, '\0');
    if (!source_.ReadAt(static_cast<uint64_t>(position_), block.data(), bytes))
      return TagLib::ByteVector();
    position_ += bytes;
    return block;
  }

  void writeBlock(const TagLib::ByteVector &) override {}
  void insert(const TagLib::ByteVector &, TagStart, TagLength) override {}
  void removeBlock(TagStart, TagLength) override {}
  bool readOnly() const override { return true; }
  bool isOpen() const override { return true; }

  void seek(TagOffset offset, Position p) override {
    int64_t base = 0;
    if (p == Current)
      base = position_;
    else if (p == End)
      base = source_.Size();
    const int64_t target = base + offset;
    // Like a failed fseek: a position before the start is not taken.
    if (target >= 0)
      position_ = target;
  }

  TagOffset tell() const override { return static_cast<TagOffset>(position_); }
  TagOffset length() override {
    return static_cast<TagOffset>(std::max<int64_t>(source_.Size(), 0));
  }
  void truncate(TagOffset) override {}

private:
  // TagLib's ByteVector sizes are unsigned int.
  static constexpr uint64_t kMaxBlockBytes = 0x7FFFFFFF;
  const detail::ByteSource &source_;
  int64_t position_ = 0;
};

} // namespace

namespace detail {

Mp3Layout ReadMp3LayoutFrom(const ByteSource &in) {
  Mp3Layout layout;
  layout.FileSize = in.Size();
  if (layout.FileSize <= 0)
    return layout;
  try {
    SourceTagStream stream(in);
    // Audio properties are not needed: the first frame is looked up on its own.
#if TAGLIB_MAJOR_VERSION >= 2
    TagLib::MPEG::File file(&stream, false);
#else
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
#endif
    if (!file.isValid())
      return layout;
    if (file.hasID3v2Tag() && file.ID3v2Tag() && file.ID3v2Tag()->header())
      layout.Id3v2Size = file.ID3v2Tag()->header()->completeTagSize();
    if (file.hasAPETag() && file.APETag() && file.APETag()->footer())
      layout.ApeSize = file.APETag()->footer()->completeTagSize();
    if (file.hasID3v1Tag())
      layout.Id3v1Size = kId3v1Bytes;
    layout.FirstFrameOffset = file.firstFrameOffset();
    layout.Valid = layout.FirstFrameOffset >= 0 && layout.FirstFrameOffset < layout.FileSize;
  } catch (...) {
    layout = Mp3Layout{};
    layout.FileSize = in.Size();
  }
  return layout;
}

} // namespace detail

Mp3Layout ReadMp3Layout(FileStream &AStream) {
  if (!AStream.IsOpen())
    return Mp3Layout{};
  return detail::ReadMp3LayoutFrom(detail::FdSource(AStream.Fd(), AStream.Size()));
}

Mp3Layout ReadMp3Layout(const uint8_t *AData, size_t ASize) {
  return detail::ReadMp3LayoutFrom(detail::MemorySource(AData, ASize));
}

} // namespace tw::files

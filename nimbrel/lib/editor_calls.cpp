/*
 * Answers the editor's bridge calls: it decodes arguments from a wire Reader, runs the operation
 * on a reference-counted rope or upload object, and encodes the outcome as reply bytes. Two
 * dispatchers split the work, one for synchronous calls and one for asynchronous ones, and both
 * give nullopt for an id they don't handle. A large text can arrive in pieces: an upload is
 * created synchronously, filled by pushes, then turned into a rope by finish. Text entering
 * through a file, an upload or raw bytes is checked as UTF-8 before a rope is built. Failures of
 * that kind travel as EditorOpenFailure, which only the asynchronous dispatcher turns into an
 * error reply.
 */
#include "nimbrel/lib/editor_calls.h"

#include "nimbrel/rope/text_scan.h"
#include "nimbrel/wire/codec.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace nimbrel {

namespace {

using api::FunctionId;
using wire::Bytes;
using wire::Outcome;
using wire::Reader;
using wire::Writer;

// A rope under construction from chunks; validated as a whole in finish.
class RopeUploadObject : public RefCounted {
public:
    // Reserves the whole announced size at once, so the caller has to bound `total` before
    // constructing; callEditorSync does this against kEditorTextLimit.
    explicit RopeUploadObject(std::uint64_t total) : total_(total) { bytes_.reserve(total); }

    // Appends a copy of the chunk under the lock, so the caller's buffer need not outlive the
    // call. A rejected chunk leaves the earlier bytes untouched. Chunks may split a character in
    // the middle, since nothing is validated here.
    void push(const std::uint8_t *data, std::size_t length) {
        std::lock_guard lock(mutex_);
        if (finished_)
            throw std::logic_error("the upload is already finished");
        // The bytes held never exceed total_, so this subtraction cannot wrap, whereas adding
        // length to the size could overflow. With 10 announced and 7 held, a chunk of 3 fits and a
        // chunk of 4 throws.
        if (length > total_ - bytes_.size())
            throw std::length_error("the upload receives more than the " + std::to_string(total_) +
                                    " bytes it announced");
        bytes_.append(reinterpret_cast<const char *>(data), length);
    }

    // Works once: the buffer is moved out under the lock, then checked and converted outside it,
    // so the lock isn't held during the slow part.
    rope::RopeText finish() {
        std::string bytes;
        {
            std::lock_guard lock(mutex_);
            if (finished_)
                throw std::logic_error("the upload is already finished");
            // Set before the length check, so an upload that ended short is finished too: its
            // bytes are gone, and a later push or finish throws logic_error.
            finished_ = true;
            bytes.swap(bytes_);
        }
        if (bytes.size() != total_)
            throw EditorOpenFailure(OpenFailureKind::unreadable, "The upload ended after " +
                                                                     std::to_string(bytes.size()) + " of " +
                                                                     std::to_string(total_) + " announced bytes");
        return ropeFromUtf8(bytes);
    }

    // Reports the announced total rather than the bytes received so far, which matches what the
    // constructor reserves. The value stays the same after finish.
    std::int32_t externalSize() const override {
        std::lock_guard lock(mutex_);
        return static_cast<std::int32_t>(std::min<std::uint64_t>(total_, std::numeric_limits<std::int32_t>::max()));
    }

private:
    // Mutable because the const externalSize locks it as well.
    mutable std::mutex mutex_;
    std::uint64_t total_;
    std::string bytes_;
    bool finished_ = false;
};

Bytes ropeReply(rope::RopeText text) { return handleReply(new RopeObject(std::move(text))); }

// Error layout: outcome byte, then the failure kind's index, then the message. The decoder has to
// read them in this order.
Bytes openErrorReply(const EditorOpenFailure &failure) {
    Writer w;
    w.u8(static_cast<std::uint8_t>(Outcome::error));
    w.enumIndex(static_cast<int>(failure.kind));
    w.text(failure.what());
    return w.take();
}

Bytes u64Reply(std::uint64_t v) {
    Writer w;
    w.u8(static_cast<std::uint8_t>(Outcome::success));
    w.u64(v);
    return w.take();
}

Bytes textReply(const std::string &text) { return wire::textReply(Outcome::success, text); }

// The element count precedes the texts; an empty list is just the outcome byte and a count of
// zero.
Bytes textListReply(const std::vector<std::string> &texts) {
    Writer w;
    w.u8(static_cast<std::uint8_t>(Outcome::success));
    w.count(texts.size());
    for (const auto &t : texts)
        w.text(t);
    return w.take();
}

// The offset of the first byte that starts no valid character, for the
// error text.
std::size_t firstInvalidByte(std::string_view bytes) {
    // Walks character by character: the lead byte gives the width, then that slice alone is
    // validated. For the bytes 61 C3 28, 'a' passes, C3 asks for two bytes, C3 28 fails, and the
    // result is 1.
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto c = static_cast<unsigned char>(bytes[i]);
        // A width of 0 marks a byte that cannot lead a character, such as the continuation byte
        // 0x80.
        std::size_t width = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        // substr shortens the slice at the end of the input, so a character cut off there is
        // reported at its lead byte rather than read past the end.
        if (width == 0 || !wire::isValidUtf8(bytes.substr(i, width)) || i + width > bytes.size())
            return i;
        i += width;
    }
    // Reached only when everything is valid, giving the size; the callers here ask only after
    // validation has failed.
    return i;
}

// Clamps instead of wrapping: 3,000,000,000 becomes 2,147,483,647, where a plain cast would turn
// negative.
std::int32_t toI32(std::uint64_t v) {
    return static_cast<std::int32_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::int32_t>::max()));
}

} // namespace

std::int32_t RopeObject::externalSize() const { return toI32(text().lenBytes()); }

// Validation comes first so that bad input raises notUtf8 with the offending offset;
// callEditorAsync turns that into an error reply.
rope::RopeText ropeFromUtf8(std::string_view bytes) {
    if (!wire::isValidUtf8(bytes))
        throw EditorOpenFailure(OpenFailureKind::notUtf8, "The text is not valid UTF-8 (invalid byte at offset " +
                                                              std::to_string(firstInvalidByte(bytes)) + ")");
    return rope::RopeText::fromUtf8(bytes);
}

// Reads a regular file of at most `limit` bytes, the limit itself included, and builds a rope from
// it. Each failure raised here is an EditorOpenFailure whose kind separates a missing path, an
// unreadable file and text that isn't UTF-8.
rope::RopeText openEditorFile(const std::string &path, std::uint64_t limit) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because building the message strings could change errno.
        int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            throw EditorOpenFailure(OpenFailureKind::notFound, "No such file: " + path);
        throw EditorOpenFailure(OpenFailureKind::unreadable, "Cannot open " + path + ": " + std::strerror(err));
    }
    // Closes the descriptor on every way out, including the throws below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Asks the open descriptor, not the path, so the type and size belong to the file being read
    // even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0)
        throw EditorOpenFailure(OpenFailureKind::unreadable, "Cannot read " + path + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        throw EditorOpenFailure(OpenFailureKind::unreadable, "Not a regular file: " + path);
    if (static_cast<std::uint64_t>(st.st_size) > limit)
        throw EditorOpenFailure(OpenFailureKind::unreadable, "The file " + path + " is " + std::to_string(st.st_size) +
                                                                 " bytes; the editor opens files of at most " +
                                                                 std::to_string(limit) + " bytes");
    std::string bytes;
    // The reported size is only a first guess; the loop copes with a file that has since grown or
    // shrunk.
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    // Read what is there, bounded by the limit even if the file grows.
    for (;;) {
        // A full buffer must grow before the next read, since a zero-length read returns 0 and
        // would pass for the end of the file. Growth stops at limit + 1, and that extra byte
        // reveals an oversized file. With limit 100 and a 100-byte file, the buffer becomes 101
        // and the next read gives 0, so the file is accepted; one more byte makes `got` 101 and it
        // is refused.
        if (got == bytes.size()) {
            if (bytes.size() >= limit + 1)
                break;
            bytes.resize(std::min<std::uint64_t>(limit + 1, bytes.size() + 65536));
        }
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            // An interrupted read delivered nothing, so it is repeated at the same position.
            if (errno == EINTR)
                continue;
            throw EditorOpenFailure(OpenFailureKind::unreadable, "Cannot read " + path + ": " + std::strerror(errno));
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got > limit)
        throw EditorOpenFailure(OpenFailureKind::unreadable, "The file " + path +
                                                                 " grew beyond the editor's limit of " +
                                                                 std::to_string(limit) + " bytes while read");
    // Drops the unread tail, which resize had filled with zero bytes that would otherwise become
    // part of the text.
    bytes.resize(got);
    if (!wire::isValidUtf8(bytes))
        throw EditorOpenFailure(OpenFailureKind::notUtf8, "The file " + path +
                                                              " is not valid UTF-8 text (invalid byte at offset " +
                                                              std::to_string(firstInvalidByte(bytes)) + ")");
    return rope::RopeText::fromUtf8(bytes);
}

// Dispatches in three steps: calls that need no rope, a filter of known ids, then the calls on a
// borrowed rope. Arguments are read in wire order and closed with expectEnd before the operation
// runs, so a malformed call changes no rope. Exceptions are not caught here and reach the caller.
std::optional<Bytes> callEditorSync(FunctionId id, Reader &args) {
    switch (id) {
    case FunctionId::ropeBridgeCreate: {
        std::string text = args.text();
        args.expectEnd();
        return ropeReply(rope::RopeText::fromUtf8(text));
    }
    case FunctionId::ropeUploadNew: {
        std::uint64_t total = args.u64();
        args.expectEnd();
        // Has to precede the construction, which reserves `total` bytes immediately.
        if (total > kEditorTextLimit)
            throw std::length_error("an upload of " + std::to_string(total) + " bytes exceeds the editor's limit of " +
                                    std::to_string(kEditorTextLimit) + " bytes");
        return handleReply(new RopeUploadObject(total));
    }
    default:
        break;
    }
    // Every other call borrows a rope first.
    switch (id) {
    // This list and the switch after the borrow must name the same ids. One missing here is
    // reported as unhandled; one listed only here would have its handle read and then still give
    // nullopt. Filtering first leaves the arguments of a foreign id unread.
    case FunctionId::ropeBridgeCachedLinesRange:
    case FunctionId::ropeBridgeCharToLine:
    case FunctionId::ropeBridgeGetText:
    case FunctionId::ropeBridgeInsert:
    case FunctionId::ropeBridgeLenChars:
    case FunctionId::ropeBridgeLenLines:
    case FunctionId::ropeBridgeLine:
    case FunctionId::ropeBridgeLineToChar:
    case FunctionId::ropeBridgeRemove:
    case FunctionId::ropeBridgeSameText:
    case FunctionId::ropeBridgeSlice:
    case FunctionId::ropeBridgeSnapshot:
    case FunctionId::foldsFindMatchingBracket:
    case FunctionId::guidesComputeViewport:
        break;
    default:
        return std::nullopt;
    }
    // The rope's handle is the first argument of all these calls, so it is read before the others.
    Borrowed<RopeObject> rope(args.handleAddress());
    switch (id) {
    case FunctionId::ropeBridgeCachedLinesRange: {
        // Declarators in one declaration are evaluated left to right, so start is read before end.
        // Passing both reads as function arguments would not guarantee that order.
        std::uint64_t start = args.u64(), end = args.u64();
        args.expectEnd();
        return textListReply(rope->text().lines(start, end));
    }
    case FunctionId::ropeBridgeCharToLine: {
        std::uint64_t offset = args.u64();
        args.expectEnd();
        return u64Reply(rope->text().charToLine(offset));
    }
    case FunctionId::ropeBridgeGetText:
        args.expectEnd();
        return textReply(rope->text().utf8());
    case FunctionId::ropeBridgeInsert: {
        std::uint64_t offset = args.u64();
        std::string text = args.text();
        args.expectEnd();
        rope->edit([&](rope::RopeText &t) { t.insert(offset, text); });
        return successReply();
    }
    case FunctionId::ropeBridgeLenChars:
        args.expectEnd();
        return u64Reply(rope->text().lenChars());
    case FunctionId::ropeBridgeLenLines:
        args.expectEnd();
        return u64Reply(rope->text().lenLines());
    case FunctionId::ropeBridgeLine: {
        std::uint64_t line = args.u64();
        args.expectEnd();
        return textReply(rope->text().line(line));
    }
    case FunctionId::ropeBridgeLineToChar: {
        std::uint64_t line = args.u64();
        args.expectEnd();
        return u64Reply(rope->text().lineToChar(line));
    }
    case FunctionId::ropeBridgeRemove: {
        std::uint64_t start = args.u64(), end = args.u64();
        args.expectEnd();
        rope->edit([&](rope::RopeText &t) { t.remove(start, end); });
        return successReply();
    }
    case FunctionId::ropeBridgeSameText: {
        // The second handle follows the first directly on the wire, ahead of the numbers and the
        // text.
        Borrowed<RopeObject> other(args.handleAddress());
        std::uint64_t start = args.u64(), length = args.u64();
        std::string text = args.text();
        args.expectEnd();
        Writer w;
        w.u8(static_cast<std::uint8_t>(Outcome::success));
        // The splice text is held to the rope's own rule for line breaks.
        w.boolean(rope->text().sameText(other->text(), start, length, rope::normalizeLineBreaks(text)));
        return w.take();
    }
    case FunctionId::ropeBridgeSlice: {
        std::uint64_t start = args.u64(), end = args.u64();
        args.expectEnd();
        return textReply(rope->text().slice(start, end));
    }
    case FunctionId::ropeBridgeSnapshot:
        args.expectEnd();
        // Puts the current text into a new object with its own handle, so the copy's handle is
        // released separately from the original's.
        return ropeReply(rope->text());
    case FunctionId::foldsFindMatchingBracket: {
        std::uint64_t offset = args.u64();
        args.expectEnd();
        auto match = rope::matchingBracket(rope->text(), offset);
        Writer w;
        w.u8(static_cast<std::uint8_t>(Outcome::success));
        // A flag goes ahead of the offset because 0 is itself a possible offset and could not
        // stand for "no match".
        w.presence(match.has_value());
        if (match)
            w.u64(*match);
        return w.take();
    }
    case FunctionId::guidesComputeViewport: {
        std::uint64_t first = args.u64(), last = args.u64();
        std::uint32_t tabSize = args.u32();
        args.expectEnd();
        auto guides = rope::viewportGuides(rope->text(), first, last, tabSize);
        Writer w;
        w.u8(static_cast<std::uint8_t>(Outcome::success));
        w.count(guides.size());
        for (const auto &g : guides)
            api::GuideBlockLayout::write(w, g);
        return w.take();
    }
    default:
        return std::nullopt;
    }
}

// Handles the calls that load, convert or scan whole texts. Only EditorOpenFailure becomes a reply
// here; other exceptions, such as the logic_error of a finished upload, pass to the caller.
std::optional<Bytes> callEditorAsync(FunctionId id, Reader &args) {
    try {
        switch (id) {
        case FunctionId::ropeBridgeFromUtf8: {
            // Taken as raw bytes so that ropeFromUtf8 does the checking and invalid input comes
            // back as a notUtf8 error with its offset.
            Bytes bytes = args.bytes();
            args.expectEnd();
            return ropeReply(
                ropeFromUtf8(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size())));
        }
        case FunctionId::ropeBridgeOpenFile: {
            std::string path = args.text();
            args.expectEnd();
            return ropeReply(openEditorFile(path));
        }
        case FunctionId::ropeUploadPush: {
            Borrowed<RopeUploadObject> upload(args.handleAddress());
            // The chunk's length comes first and its bytes are the rest of the arguments. push
            // copies them, so the pointer isn't kept beyond this call.
            std::uint32_t n = args.count(1);
            const std::uint8_t *data = args.rest();
            upload->push(data, n);
            return successReply();
        }
        case FunctionId::ropeUploadFinish: {
            Borrowed<RopeUploadObject> upload(args.handleAddress());
            args.expectEnd();
            // An upload that ended short or isn't UTF-8 throws here and is answered by the handler
            // below.
            return ropeReply(upload->finish());
        }
        case FunctionId::ropeBridgeUtf8Bytes: {
            Borrowed<RopeObject> rope(args.handleAddress());
            args.expectEnd();
            std::string bytes = rope->text().utf8();
            Writer w;
            w.u8(static_cast<std::uint8_t>(Outcome::success));
            w.bytes(bytes.data(), bytes.size());
            return w.take();
        }
        case FunctionId::foldsComputeAll: {
            Borrowed<RopeObject> rope(args.handleAddress());
            std::uint32_t tabSize = args.u32();
            args.expectEnd();
            // Works like the guides call: a count, then one record per fold written by its layout,
            // in the order computeFolds gave them.
            auto folds = rope::computeFolds(rope->text(), tabSize);
            Writer w;
            w.u8(static_cast<std::uint8_t>(Outcome::success));
            w.count(folds.size());
            for (const auto &f : folds)
                api::NimbrelFoldRangeLayout::write(w, f);
            return w.take();
        }
        case FunctionId::wordsExtract: {
            Borrowed<RopeObject> rope(args.handleAddress());
            args.expectEnd();
            return textListReply(rope::extractWords(rope->text()));
        }
        default:
            return std::nullopt;
        }
    } catch (const EditorOpenFailure &failure) {
        return openErrorReply(failure);
    }
}

} // namespace nimbrel

// The byte codec between the application and libnimbrel.so: the record
// readers of the bridge (replies and stream events from the library) and the
// reads the library's calls make of their arguments (texts, byte lists,
// counts, handles, presence bytes, enumeration indexes).
// Properties: a value read and written again gives exactly the bytes it was
// read from; every failure is a DecodeError; the codec's UTF-8 check agrees
// with the application's strict UTF-8 decoder.
#include "fuzz_support.h"
#include "nimbrel/bridge/nimbrel_records.h"
#include "nimbrel/wire/codec.h"
#include "veltrin/common/text_ext.h"

using namespace veltrin;
using nimbrel::wire::Bytes;
using nimbrel::wire::DecodeError;
using nimbrel::wire::Reader;
using nimbrel::wire::Writer;
namespace codec = veltrin::nimbrel_codec;

namespace {

// Reads one value with `read`; when it reads, writes it with `write` and
// compares with the bytes consumed.
template <typename Read, typename Write> void roundTrip(const Bytes &bytes, Read read, Write write, const char *what) {
    Reader r(bytes);
    try {
        const auto value = read(r);
        const std::size_t used = bytes.size() - r.remaining();
        Writer w;
        write(w, value);
        fuzz::check(w.bytes() == Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(used)), what);
    } catch (const DecodeError &) {
    }
}

// The list of hotkey specifications, read as the bridge reads lists: a
// count, then that many records, each appended as it is read (nothing is
// reserved for the count).
QList<HotKeySpec> readSpecs(Reader &r) {
    const std::uint32_t n = r.count();
    QList<HotKeySpec> specs;
    for (std::uint32_t i = 0; i < n; ++i)
        specs.append(codec::readHotKeySpec(r));
    return specs;
}

void writeSpecs(Writer &w, const QList<HotKeySpec> &specs) {
    w.count(std::size_t(specs.size()));
    for (const HotKeySpec &spec : specs)
        codec::writeHotKeySpec(w, spec);
}

// The reads the library's calls make of their arguments, in the order of
// nimbrel.api, one call shape per selector. (The library's own readers live
// in its exports and are not linked here: the library needs X11 and Qml.)
void libraryArguments(const Bytes &bytes, std::uint8_t shape) {
    Reader r(bytes);
    try {
        switch (shape % 4) {
        case 0: // evaluateScript: script, config
            (void)r.text();
            (void)r.text();
            break;
        case 1: { // ipcServerSend: handle, then the counted message in place
            (void)r.handleAddress();
            const std::uint32_t n = r.count();
            if (r.remaining() < n)
                throw DecodeError("short");
            break;
        }
        case 2: // a stream port as decimal text, a presence byte, an enumeration index
            (void)r.text();
            (void)r.presence();
            (void)r.enumIndex("HotKeyModifier", 6);
            break;
        case 3:
            (void)r.bytes();
            (void)r.u64();
            (void)r.i32();
            break;
        }
        r.expectEnd();
    } catch (const DecodeError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::quietProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t mode = in.byte();
    const std::string_view rest = in.rest();
    const Bytes bytes(rest.begin(), rest.end());

    const QByteArray asBytes(rest.data(), qsizetype(rest.size()));
    fuzz::check(nimbrel::wire::isValidUtf8(rest) == strictUtf8(asBytes).has_value(),
                "the codec's UTF-8 check agrees with the strict decoder");

    switch (mode % 7) {
    case 0:
        roundTrip(bytes, codec::readIpcEvent, codec::writeIpcEvent, "an IPC event reads back to its bytes");
        break;
    case 1:
        roundTrip(bytes, codec::readHotKeySpec, codec::writeHotKeySpec, "a hotkey spec reads back to its bytes");
        break;
    case 2:
        roundTrip(bytes, codec::readHotKeyFailure, codec::writeHotKeyFailure,
                  "a hotkey failure reads back to its bytes");
        break;
    case 3:
        roundTrip(bytes, codec::readText, codec::writeText, "a text reads back to its bytes");
        break;
    case 4:
        roundTrip(bytes, codec::readByteList, codec::writeByteList, "a byte list reads back to its bytes");
        break;
    case 5:
        roundTrip(bytes, readSpecs, writeSpecs, "a list of hotkey specs reads back to its bytes");
        break;
    case 6:
        libraryArguments(bytes, mode / 7);
        break;
    }
    return 0;
}

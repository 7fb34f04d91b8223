// The core's pipe: bytes cut into frames by the reassembler, each frame
// decoded as a call or an answer, the events of `message` calls decoded by
// every event decoder.
// Properties: the reassembler, fed in arbitrary pieces, cuts exactly as a
// plain reference does over the whole stream; a decoded frame written again
// decodes to the same frame; an event written again reads as the same event.
#include "fuzz_support.h"
#include "nimbrel/wire/ipc_frame.h"
#include "veltrin/core/core_events.h"
#include "veltrin/core/core_method.h"
#include "veltrin/records/record.h"
#include "veltrin/records/values.h"

#include <vector>

using namespace veltrin;
namespace frame = nimbrel::frame;

namespace {

using Bytes = std::vector<std::uint8_t>;

// What either cutter makes of a stream, in one form so the two results can be compared. Both
// cutters return as soon as they set `tooLarge`, so `partial` has a meaning only while `tooLarge`
// is false.
struct Cut {
    std::vector<Bytes> messages;
    bool tooLarge = false;
    bool partial = false;
};

// The reference: one pass over the whole stream.
Cut referenceCut(const Bytes &stream) {
    Cut cut;
    std::size_t pos = 0;
    // `pos` never passes the end, so the unsigned subtraction cannot wrap. One to three leftover
    // bytes are too few for a length prefix; they end the loop and count as a partial frame.
    while (stream.size() - pos >= 4) {
        std::uint32_t length = 0;
        // The length prefix is little-endian: bytes 05 01 00 00 give 5 + 256 = 261.
        for (int i = 0; i < 4; ++i)
            length |= std::uint32_t(stream[pos + i]) << (8 * i);
        // Checked before asking whether the body has arrived, so an oversized prefix is refused
        // even when it is the last thing in the stream.
        if (length > frame::kMaxLength) {
            cut.tooLarge = true;
            return cut;
        }
        // Leaves `pos` on the prefix of the unfinished frame, which is what makes `partial` true
        // below.
        if (stream.size() - pos - 4 < length)
            break;
        cut.messages.emplace_back(stream.begin() + std::ptrdiff_t(pos + 4),
                                  stream.begin() + std::ptrdiff_t(pos + 4 + length));
        pos += 4 + length;
    }
    cut.partial = pos < stream.size();
    return cut;
}

// The reassembler fed in pieces whose sizes cycle through `pieces`; it stops
// at a frame that is too large, as the transport does.
Cut reassemble(const Bytes &stream, const std::vector<std::size_t> &pieces) {
    Cut cut;
    frame::Reassembler reassembler;
    std::size_t pos = 0, turn = 0;
    while (pos < stream.size()) {
        // Each size must be at least 1 and the list not empty, or the loop would never advance.
        // With pieces 3, 1 and 64, a stream of 10 bytes is fed as 3, 1 and 6.
        const std::size_t n = std::min(pieces[turn++ % pieces.size()], stream.size() - pos);
        reassembler.feed(stream.data() + pos, n);
        pos += n;
        frame::Reassembler::Status status;
        // Takes out every message the last piece completed before feeding more. `status` is read
        // after the loop, so it belongs to the call that returned no message and tells why it did.
        while (auto message = reassembler.next(status))
            cut.messages.push_back(std::move(*message));
        if (status == frame::Reassembler::Status::tooLarge) {
            cut.tooLarge = true;
            return cut;
        }
    }
    cut.partial = reassembler.hasPartial();
    return cut;
}

void checkEventRoundTrip(const CoreEvent &event) {
    const CoreEvent again = CoreEvent::fromJson(event.toJson());
    fuzz::check(again == event, "an event written again reads as the same event", event.toJson().dump());
}

template <typename Record> void checkRecordRoundTrip(const Record &record, const char *what) {
    const Json written = record.toJson();
    // Built by a lambda so that `Record` needs no default constructor. A failure to read back is
    // turned into a failed property right here; if it were left to propagate, the handlers in
    // `decodeEvent` would take it for a badly shaped payload and hide it.
    Record again = [&] {
        try {
            return Record::fromJson(written);
        } catch (const std::exception &e) {
            fuzz::fail(what, std::string(e.what()) + "\n" + written.dump());
        }
    }();
    fuzz::check(again == record, what, written.dump() + "\nread back: " + again.toJson().dump());
}

// Every decoder of the event's type; a payload of the wrong shape raises.
void decodeEvent(const CoreEvent &event) {
    // Stands outside the `try`, so an event that cannot be read back ends the run instead of being
    // accepted as a bad payload.
    checkEventRoundTrip(event);
    const Json &data = event.data();
    try {
        // Payloads that are decoded and discarded are tested only for which exceptions they raise;
        // the others also go through the record round trip.
        switch (event.type()) {
        case CoreEventType::log:
            (void)core_event_payload::log(data);
            break;
        case CoreEventType::delay:
            checkRecordRoundTrip(core_event_payload::delay(data), "a delay written again reads the same");
            break;
        case CoreEventType::request:
            checkRecordRoundTrip(core_event_payload::request(data), "a request written again reads the same");
            break;
        case CoreEventType::requestTraffic:
            (void)core_event_payload::requestTraffic(data);
            break;
        case CoreEventType::dns:
            checkRecordRoundTrip(core_event_payload::dns(data), "a DNS query written again reads the same");
            break;
        case CoreEventType::geoUpdate:
            (void)core_event_payload::geoUpdate(data);
            break;
        case CoreEventType::routeChanged:
            checkRecordRoundTrip(core_event_payload::routeSnapshot(data),
                                 "a route snapshot written again reads the same");
            break;
        // These three share one text decoder, which is told the event type as well as the data.
        case CoreEventType::loaded:
        case CoreEventType::crash:
        case CoreEventType::dialerLoop:
            (void)core_event_payload::text(data, event.type());
            break;
        // No payload decoder is called for this type; only the event round trip above covers it.
        case CoreEventType::tunFailed:
            break;
        }
    } catch (const CoreFormatError &) {
    } catch (const JsonReadError &) {
    } catch (const FormatError &) {
    } catch (const ArgumentError &) {
    }
}

void decodeFrame(const Bytes &message) {
    const std::string_view text(reinterpret_cast<const char *>(message.data()), message.size());
    CoreFrame decoded;
    // Only this first decoding may refuse the bytes. The decodings further down lie outside the
    // `try`, because a frame the code wrote itself has no excuse for being refused.
    try {
        decoded = decodeCoreFrame(text.data(), text.size());
    } catch (const CoreFormatError &) {
        return;
    } catch (const ArgumentError &) {
        return;
    }
    if (const auto *call = std::get_if<CoreMethodCall>(&decoded)) {
        const QByteArray written = encodeCoreMethodCall(*call);
        const CoreFrame again = decodeCoreFrame(written.constData(), std::size_t(written.size()));
        const auto *callAgain = std::get_if<CoreMethodCall>(&again);
        fuzz::check(callAgain && *callAgain == *call, "a call written again decodes to the same call",
                    written.toStdString());
        // A call without arguments hands a null `Json` to the event reader. An exception from that
        // reader is not caught here and would end the run.
        if (call->method == CoreMethod::message)
            for (const CoreEvent &event : coreEventsFromData(call->arguments.value_or(Json())))
                decodeEvent(event);
    } else {
        const auto &response = std::get<CoreMethodResponse>(decoded);
        const std::string written = response.toJson().dump();
        const CoreFrame again = decodeCoreFrame(written.data(), written.size());
        const auto *responseAgain = std::get_if<CoreMethodResponse>(&again);
        fuzz::check(responseAgain && *responseAgain == response, "an answer written again decodes to the same answer",
                    written);
        // Formats the error as an exception would show it; the text is not compared with anything.
        if (response.error)
            (void)CoreMethodException(response.error->code, response.error->message, response.error->details)
                .toString();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::quietProcess();
    return 0;
}

// Input: one byte of mode, three piece sizes, then either the raw stream
// (mode bit 0 set) or frames separated by NUL bytes, which the target frames
// itself.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t mode = in.byte();
    std::vector<std::size_t> pieces;
    // Gives sizes from 1 to 64, never the 0 that would stall `reassemble`: a byte of 200 becomes
    // 200 % 64 + 1 = 9. Exhausted input reads as zero bytes, so the sizes are then all 1.
    for (int i = 0; i < 3; ++i)
        pieces.push_back(std::size_t(in.byte() % 64) + 1);
    const std::string_view rest = in.rest();
    Bytes stream;
    // The raw form can reach oversized prefixes and cut-off frames, while the framed form spends
    // the input on message contents.
    if (mode & 1) {
        stream.assign(rest.begin(), rest.end());
    } else {
        std::size_t start = 0;
        for (;;) {
            // `find` gives the largest `size_t` when there is no further NUL, and `min` turns that
            // into the end of the input. "ab", NUL, "c" makes two frames; "ab" with a trailing NUL
            // makes "ab" and an empty frame, and empty input makes one empty frame.
            const std::size_t end = std::min(rest.find('\0', start), rest.size());
            const auto *first = reinterpret_cast<const std::uint8_t *>(rest.data() + start);
            const Bytes framed = frame::encode(first, end - start);
            stream.insert(stream.end(), framed.begin(), framed.end());
            if (end == rest.size())
                break;
            start = end + 1;
        }
    }
    const Cut expected = referenceCut(stream);
    const Cut actual = reassemble(stream, pieces);
    // Messages cut before an oversized prefix must still match. `partial` is left out in that
    // case, since neither cutter works it out after stopping.
    fuzz::check(actual.messages == expected.messages && actual.tooLarge == expected.tooLarge &&
                    (expected.tooLarge || actual.partial == expected.partial),
                "the reassembler cuts as the reference does");
    for (const Bytes &message : actual.messages)
        decodeFrame(message);
    return 0;
}

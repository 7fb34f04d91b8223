// Golden bytes of every argument and reply encoding, and every outcome byte.
#include "nimbrel_fixture.h"

using namespace veltrin;
using namespace veltrin::test;
using nimbrel::wire::Reader;
using nimbrel::wire::Writer;

TEST(NimbrelCodec, PrimitivesAreLittleEndianWithoutPadding) {
    Writer w;
    w.boolean(true);
    w.boolean(false);
    w.i32(-2);
    w.u32(0x01020304);
    w.u64(0x0102030405060708ull);
    w.enumIndex(5);
    w.text("hé");
    w.bytes(nimbrel::wire::Bytes{0xff});
    w.presence(false);
    w.presence(true);
    w.u64(7);
    EXPECT_EQ(bytesOf(w.bytes()), hex("01 00 feffffff 04030201 0807060504030201 05000000"
                                      " 03000000 68c3a9 01000000 ff 00 01 0700000000000000"));

    Reader r(w.bytes());
    EXPECT_TRUE(r.boolean());
    EXPECT_FALSE(r.boolean());
    EXPECT_EQ(r.i32(), -2);
    EXPECT_EQ(r.u32(), 0x01020304u);
    EXPECT_EQ(r.u64(), 0x0102030405060708ull);
    EXPECT_EQ(r.enumIndex("HotKeyModifier", 6), 5);
    EXPECT_EQ(r.text(), "hé");
    EXPECT_EQ(r.bytes(), nimbrel::wire::Bytes{0xff});
    EXPECT_FALSE(r.presence());
    EXPECT_TRUE(r.presence());
    EXPECT_EQ(r.u64(), 7u);
    EXPECT_TRUE(r.atEnd());
}

TEST(NimbrelCodec, AnyNonZeroBooleanIsTrue) {
    nimbrel::wire::Bytes b{0x02};
    Reader r(b);
    EXPECT_TRUE(r.boolean());
}

TEST(NimbrelCodec, ArgumentEncodingsOfEachCall) {
    struct Case {
        const char *name;
        nimbrel::wire::Bytes actual;
        const char *golden;
    };
    ArgumentWriter sink;
    sink.sink(42);
    const Case cases[] = {
        // bind: the pipe name as text.
        {"bind", NimbrelLibApiImpl::encodeText(QStringLiteral("\\\\.\\pipe\\V")), "0a000000 5c5c2e5c706970655c56"},
        // evaluateScript: script, then configuration.
        {"evaluateScript", NimbrelLibApiImpl::encodeScriptArgs(QStringLiteral("m"), QStringLiteral("{}")),
         "01000000 6d 02000000 7b7d"},
        // setHotKeys: count, then id, key, modifier count, modifier indices.
        {"setHotKeys",
         NimbrelLibApiImpl::encodeHotKeySpecs(
             {HotKeySpec{3, 458793, {HotKeyModifier::control, HotKeyModifier::shift}}, HotKeySpec{11, 4, {}}}),
         "02000000 03000000 29000700 02000000 02000000 05000000 0b000000 04000000 00000000"},
        {"setHotKeys empty", NimbrelLibApiImpl::encodeHotKeySpecs({}), "00000000"},
        // A stream sink: the port number's decimal digits as text.
        {"sink", sink.commit(), "02000000 3432"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bytesOf(c.actual), hex(c.golden)) << c.name;
}

TEST(NimbrelCodec, RecordLayouts) {
    Writer w;
    nimbrel_codec::writeIpcEvent(w, IpcEvent{IpcEventKind::connected, 4660u, {}, std::nullopt});
    nimbrel_codec::writeIpcEvent(w, IpcEvent{IpcEventKind::message, std::nullopt, QByteArray("{}"), std::nullopt});
    nimbrel_codec::writeIpcEvent(w, IpcEvent{IpcEventKind::disconnected, std::nullopt, {}, QStringLiteral("x")});
    nimbrel_codec::writeHotKeyFailure(w, HotKeyFailure{7, QStringLiteral("no")});
    EXPECT_EQ(bytesOf(w.bytes()), hex("00000000 01 34120000 00000000 00"
                                      "01000000 00 02000000 7b7d 00"
                                      "02000000 00 00000000 01 01000000 78"
                                      "07000000 02000000 6e6f"));

    Reader r(w.bytes());
    EXPECT_EQ(nimbrel_codec::readIpcEvent(r), (IpcEvent{IpcEventKind::connected, 4660u, {}, std::nullopt}));
    EXPECT_EQ(nimbrel_codec::readIpcEvent(r),
              (IpcEvent{IpcEventKind::message, std::nullopt, QByteArray("{}"), std::nullopt}));
    EXPECT_EQ(nimbrel_codec::readIpcEvent(r),
              (IpcEvent{IpcEventKind::disconnected, std::nullopt, {}, QStringLiteral("x")}));
    EXPECT_EQ(nimbrel_codec::readHotKeyFailure(r), (HotKeyFailure{7, QStringLiteral("no")}));
    EXPECT_TRUE(r.atEnd());

    HotKeySpec spec{1, 2, {HotKeyModifier::alt, HotKeyModifier::meta}};
    Writer s;
    nimbrel_codec::writeHotKeySpec(s, spec);
    Reader sr(s.bytes());
    EXPECT_EQ(nimbrel_codec::readHotKeySpec(sr), spec);
    EXPECT_EQ(qHash(spec), qHash(HotKeySpec{1, 2, {HotKeyModifier::alt, HotKeyModifier::meta}}));
    EXPECT_NE(spec, (HotKeySpec{1, 2, {HotKeyModifier::meta, HotKeyModifier::alt}}));
}

TEST(NimbrelCodec, ReplyDecodingOfEachResultKind) {
    // Text result.
    EXPECT_EQ(NimbrelLibApiImpl::decodeTextReply(hex("00 02000000 7b7d")), QStringLiteral("{}"));
    // List of HotKeyFailure, and the empty list.
    EXPECT_EQ(NimbrelLibApiImpl::decodeHotKeyFailuresReply(hex("00 01000000 05000000 01000000 78")),
              (QList<HotKeyFailure>{{5, QStringLiteral("x")}}));
    EXPECT_TRUE(NimbrelLibApiImpl::decodeHotKeyFailuresReply(hex("00 00000000")).isEmpty());
    // Handle result: address (u64), then external size (i32).
    auto [address, size] = NimbrelLibApiImpl::decodeHandleReply(hex("00 efcdab8967452301 40000000"));
    EXPECT_EQ(address, 0x0123456789abcdefull);
    EXPECT_EQ(size, 64);
    // No result: an empty payload; trailing bytes are an error.
    EXPECT_NO_THROW(NimbrelLibApiImpl::decodeEmptyReply(hex("00"), false));
    EXPECT_THROW(NimbrelLibApiImpl::decodeEmptyReply(hex("00 00"), false), NimbrelDecodeError);
}

TEST(NimbrelCodec, EveryOutcomeByte) {
    // 1 with a text error decoder: the library's text as a call error.
    EXPECT_THROW(NimbrelLibApiImpl::decodeTextReply(hex("01 03000000 626164")), NimbrelCallError);
    EXPECT_EQ(messageOf([] { NimbrelLibApiImpl::decodeTextReply(hex("01 03000000 626164")); }), "bad");
    // 1 for a call without an error decoder: a failure naming the raw bytes.
    EXPECT_EQ(messageOf([] { NimbrelLibApiImpl::decodeEmptyReply(hex("01 0a0b"), false); }),
              "received an error reply that this call cannot decode: 0a 0b");
    // 2 outside a stream is not a reply.
    EXPECT_THROW(NimbrelLibApiImpl::decodeEmptyReply(hex("02"), false), NimbrelDecodeError);
    // 3: a native failure carrying its text.
    EXPECT_THROW(NimbrelLibApiImpl::decodeTextReply(hex("03 04000000 626f6f6d")), NimbrelFailure);
    EXPECT_EQ(messageOf([] { NimbrelLibApiImpl::decodeEmptyReply(hex("03 04000000 626f6f6d"), false); }), "boom");
    // Anything else is rejected with the value.
    EXPECT_EQ(messageOf([] { NimbrelLibApiImpl::decodeEmptyReply(hex("07"), false); }), "unknown reply outcome 7");
    EXPECT_THROW(NimbrelLibApiImpl::decodeEmptyReply(QByteArray(), false), NimbrelDecodeError);
}

TEST(NimbrelCodec, MalformedPayloadsAreDecodingErrors) {
    // Invalid UTF-8 (an overlong slash, a lone continuation byte, a surrogate).
    for (const char *bad : {"00 02000000 c0af", "00 01000000 80", "00 03000000 eda080"})
        EXPECT_THROW(NimbrelLibApiImpl::decodeTextReply(hex(bad)), NimbrelDecodeError) << bad;
    // A count that runs past the end.
    EXPECT_THROW(NimbrelLibApiImpl::decodeTextReply(hex("00 05000000 6162")), NimbrelDecodeError);
    // An enumeration index outside the members.
    nimbrel::wire::Bytes event = {4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Reader r(event);
    EXPECT_THROW(nimbrel_codec::readIpcEvent(r), nimbrel::wire::DecodeError);
    // Absent optionals decode from a single 0 byte.
    nimbrel::wire::Bytes disconnected = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Reader d(disconnected);
    EXPECT_EQ(nimbrel_codec::readIpcEvent(d), (IpcEvent{IpcEventKind::disconnected, std::nullopt, {}, std::nullopt}));
}

// A count that promises more items than the payload can hold is refused
// when it is read, before anything is sized for it.
TEST(NimbrelCodec, CountsAreComparedWithTheRemainingBytesFirst) {
    const nimbrel::wire::Bytes bytes = {0x00, 0xE1, 0xF5, 0x05, 0x01, 0x02, 0x03, 0x04}; // 100,000,000
    nimbrel::wire::Reader huge(bytes);
    EXPECT_THROW(huge.count(), nimbrel::wire::DecodeError);
    const nimbrel::wire::Bytes three = {0x03, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    nimbrel::wire::Reader fits(three);
    EXPECT_EQ(fits.count(), 3u); // three items of at least one byte: fits
    nimbrel::wire::Reader tooWide(three);
    EXPECT_THROW(tooWide.count(4), nimbrel::wire::DecodeError); // three of at least 4 bytes: does not
    nimbrel::wire::Reader exact(three);
    EXPECT_EQ(exact.count(2), 3u);
    // The bridge's reply decoders read counts the same way.
    EXPECT_THROW(NimbrelLibApiImpl::decodeHotKeyFailuresReply(hex("00 00e1f505 01000000")), NimbrelDecodeError);
}

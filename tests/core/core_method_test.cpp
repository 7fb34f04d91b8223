// Frames, the method catalogue and the failure of a core call.
#include "veltrin/core/core_method.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

QByteArray frameOf(const CoreMethodCall &call) { return encodeCoreMethodCall(call); }

// Pins the numeric positions as well as the count. An entry added, removed or moved ahead of
// getTunFailed shifts it away from 52, the last of 53 positions counted from 0.
TEST(CoreMethodTest, CatalogueHasFiftyThreeMethodsInTheirPositions) {
    EXPECT_EQ(enumValues<CoreMethod>().size(), 53);
    EXPECT_EQ(int(CoreMethod::message), 0);
    EXPECT_EQ(int(CoreMethod::getProxies), 20);
    EXPECT_EQ(int(CoreMethod::crash), 46);
    EXPECT_EQ(int(CoreMethod::getTunFailed), 52);
    // The wire name is the bare name that frames carry under "method", while toString puts the
    // enum's name in front.
    EXPECT_EQ(wireName(CoreMethod::asyncTestDelay), "asyncTestDelay");
    EXPECT_EQ(toString(CoreMethod::getProxies), "CoreMethod.getProxies");
}

// The frames are compared as text, so key order counts. Missing arguments are written as null,
// whereas a missing id leaves its key out altogether.
TEST(CoreMethodTest, CallFramesKeepTheirKeyOrderAndAlwaysCarryArguments) {
    EXPECT_EQ(frameOf({QStringLiteral("7"), CoreMethod::getProxies, std::nullopt}),
              R"({"id":"7","method":"getProxies","arguments":null})");
    Json args = {{"group-name", "Proxy"}, {"proxy-name", "Ünïcode"}};
    EXPECT_EQ(QString::fromUtf8(frameOf({QStringLiteral("12"), CoreMethod::changeProxy, args})),
              QStringLiteral(
                  R"({"id":"12","method":"changeProxy","arguments":{"group-name":"Proxy","proxy-name":"Ünïcode"}})"));
    EXPECT_EQ(frameOf({std::nullopt, CoreMethod::getTraffic, Json(true)}),
              R"({"method":"getTraffic","arguments":true})");
    // The direct encoder and the JSON form agree.
    CoreMethodCall call{QStringLiteral("3"), CoreMethod::validateProxies, Json::array({{{"name", "a"}}})};
    // Byte for byte, so a change of key order or escaping in just one of the two writers fails
    // here.
    EXPECT_EQ(frameOf(call).toStdString(), call.toJson().dump());
}

TEST(CoreMethodTest, FramesFromTheCoreAreToldApartByTheMethodKey) {
    auto decode = [](const std::string &text) { return decodeCoreFrame(text.data(), text.size()); };

    // This frame has an id as well, as answers do; the method key alone makes it a call.
    auto call = decode(R"({"method":"message","id":"3","arguments":[{"type":"log","data":{}}]})");
    ASSERT_TRUE(std::holds_alternative<CoreMethodCall>(call));
    EXPECT_EQ(std::get<CoreMethodCall>(call).method, CoreMethod::message);
    EXPECT_EQ(std::get<CoreMethodCall>(call).id, std::optional<QString>(QStringLiteral("3")));

    auto answer = decode(R"({"id":"4","result":{"a":1},"error":"not an object"})");
    // Fatal on failure, because std::get below would throw on the other alternative.
    ASSERT_TRUE(std::holds_alternative<CoreMethodResponse>(answer));
    const auto &r = std::get<CoreMethodResponse>(answer);
    EXPECT_FALSE(r.error); // an error that is not an object counts as none
    EXPECT_EQ(r.result, Json({{"a", 1}}));

    auto failed =
        std::get<CoreMethodResponse>(decode(R"({"id":"5","result":null,"error":{"code":"x","message":"m"}})"));
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->code, "x");
    // Details missing from the frame stay empty and do not turn into a JSON null.
    EXPECT_FALSE(failed.error->details);

    // A method the catalogue knows decodes, even when the core may not call it.
    auto traffic = decode(R"({"method":"getTraffic"})");
    // The frame has neither id nor arguments, so both may be absent from a call.
    EXPECT_EQ(std::get<CoreMethodCall>(traffic).method, CoreMethod::getTraffic);
}

TEST(CoreMethodTest, MalformedFramesFailToDecode) {
    // An error object with a numeric code is refused, although an error that is no object at all
    // is read as none.
    const char *cases[] = {
        R"({"id":7,"result":true})",                      // numeric id
        R"({"id":"1","file":3})",                         // file not a text
        R"({"method":"noSuchMethod"})",                   // unknown method
        R"({"method":5})",                                // method not a text
        R"({"id":"1","error":{"code":1,"message":"m"}})", // code not a text
        R"([1,2])",                                       // not an object
        R"("text")",
        "{\"id\":\"1\",\"result\":\"\xff\"}", // not UTF-8
        R"({"id":"1",)",                      // not JSON
    };
    for (const char *text : cases) {
        // Accepts whatever exception type the decoder raises; the type and message are pinned
        // below for the frame that is a list.
        EXPECT_THROW(decodeCoreFrame(text, std::strlen(text)), std::exception) << text;
    }
    // Written as try and catch because the message is checked too. The failure inside the try
    // reports a decode that didn't throw.
    try {
        decodeCoreFrame("[1]", 3);
        ADD_FAILURE() << "a list decoded as a frame";
    } catch (const CoreFormatError &e) {
        EXPECT_EQ(e.message(), "Core transport data is not an object");
    }
}

TEST(CoreMethodTest, DeeplyNestedFramesAreRefusedAtParseTime) {
    // Gives depth opening brackets and as many closing ones: nested(2) is "[[]]".
    const auto nested = [](int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); };
    // About 100 KB each: deep enough that copying the value would exhaust
    // the stack, so they must be refused before a value exists.
    const std::string deep = nested(50000);
    // The deep value is put in each of three places: a call's arguments, an answer's result and an
    // error's details.
    for (const std::string &frame :
         {R"({"method":"message","arguments":)" + deep + "}", R"({"id":"1","result":)" + deep + "}",
          R"({"id":"1","error":{"code":"c","message":"m","details":)" + deep + "}}"}) {
        try {
            decodeCoreFrame(frame.data(), frame.size());
            ADD_FAILURE() << "a frame of depth 50,000 decoded";
        } catch (const CoreFormatError &e) {
            // The text of the message tells the depth refusal apart from other format errors,
            // which share the exception type.
            EXPECT_TRUE(e.message().contains(QStringLiteral("nests deeper than 512 levels")))
                << e.message().toStdString();
        }
    }
    // Up to the bound a frame decodes; brackets inside texts do not count.
    const std::string atBound = R"({"id":"1","result":)" + nested(511) + "}";
    // The frame's own object counts as one level, so 1 + 511 reaches the bound of 512 exactly.
    EXPECT_NO_THROW(decodeCoreFrame(atBound.data(), atBound.size()));
    // The text holds 5000 brackets, far past the bound if they counted, then an escaped quote and
    // one more bracket. The quote after that is the one that ends the text.
    const std::string inText = R"({"id":"1","result":")" + std::string(5000, '[') + "\\\"[\"}";
    EXPECT_NO_THROW(decodeCoreFrame(inText.data(), inText.size()));
    // One level more than above: 1 + 512 = 513 is refused.
    const std::string past = R"({"id":"1","result":)" + nested(512) + "}";
    EXPECT_THROW(decodeCoreFrame(past.data(), past.size()), CoreFormatError);
}

TEST(CoreMethodTest, AnswerAndErrorJsonForms) {
    CoreMethodResponse r{QStringLiteral("9"), Json(), CoreMethodError{"c", "m", std::nullopt}, QStringLiteral("/f")};
    // An error without details still writes the key, as null.
    EXPECT_EQ(r.toJson().dump(),
              R"({"id":"9","result":null,"error":{"code":"c","message":"m","details":null},"file":"/f"})");
    CoreMethodResponse bare;
    // The result is written even when null, while an absent id, error or file leaves its key out.
    EXPECT_EQ(bare.toJson().dump(), R"({"result":null})");
    // The round trip holds because "details":null is read back as no details, equal to the empty
    // value in r.
    EXPECT_EQ(CoreMethodResponse::fromJson(r.toJson()), r);
}

TEST(CoreMethodTest, ExceptionTextAndAvailability) {
    CoreMethodException e(QStringLiteral("no_response"), QStringLiteral("Core did not answer changeProxy"));
    // The text lists code, message and details. Missing details print as null, and details that
    // are a text print without quotes, as in the second exception below.
    EXPECT_EQ(e.toString(), "CoreMethodException(no_response, Core did not answer changeProxy, null)");
    // A core that didn't answer is not counted as unavailable; the two transport codes below are.
    EXPECT_FALSE(e.isCoreUnavailable());
    CoreMethodException withDetails(QStringLiteral("transport_error"), QStringLiteral("Core transport failed"),
                                    Json("IPC error: gone"));
    EXPECT_EQ(withDetails.toString(), "CoreMethodException(transport_error, Core transport failed, IPC error: gone)");
    EXPECT_TRUE(withDetails.isCoreUnavailable());
    // The message is empty here, so the code must be enough to decide.
    EXPECT_TRUE(CoreMethodException(QStringLiteral("transport_disconnected"), QString()).isCoreUnavailable());
}

TEST(CoreMethodTest, FailureLogLevels) {
    struct Case {
        // Holding the errors as exception_ptr lets one table mix unrelated types, even the plain
        // int 42, which has no std::exception base.
        std::exception_ptr error;
        LogLevel level;
    } cases[] = {
        {std::make_exception_ptr(CoreMethodException(QStringLiteral("transport_error"), QString())), LogLevel::debug},
        {std::make_exception_ptr(CoreMethodException(QStringLiteral("transport_disconnected"), QString())),
         LogLevel::debug},
        {std::make_exception_ptr(CoreMethodException(QStringLiteral("no_response"), QString())), LogLevel::warning},
        {std::make_exception_ptr(CoreTimeoutError(QStringLiteral("late"))), LogLevel::debug},
        {std::make_exception_ptr(CoreFormatError(QStringLiteral("bad"))), LogLevel::warning},
        {std::make_exception_ptr(42), LogLevel::warning},
    };
    // Transport failures and timeouts are logged at debug. An unanswered call, a format error and
    // an unknown type get a warning, so a new kind of error should be given a row here.
    for (const auto &c : cases)
        EXPECT_EQ(coreFailureLogLevel(c.error), c.level);
}

} // namespace

// The front panel the controller owns, driven through FIFOs that carry evdev records: keys
// reach the tick's gate and the key mapping, encoder turns reach the encoder dispatch.
#include "AudioBlock.h"
#include "ControllerFixture.h"

#include "tools/virtual-panel/VirtualPanelNodes.h"

namespace sonavor::test
{
namespace
{
    struct KeyRecorder final : PanelKeyHandler
    {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> matrix, push;
        void keyMatrixChanged (std::uint64_t o, std::uint64_t n) override { matrix.push_back ({ o, n }); }
        void pushKeysChanged (std::uint64_t o, std::uint64_t n) override { push.push_back ({ o, n }); }
    };

    struct EncoderRecorder final : EncoderListener
    {
        std::vector<int> encoders;
        EncoderRecorder() { encoders.reserve (64); }
        void encoderMoved (int encoder, float, bool) override { encoders.push_back (encoder); }
    };

    timeval stampAt (int ms) { return { (time_t) (1700000000 + ms / 1000), (suseconds_t) ((ms % 1000) * 1000) }; }
} // namespace

TEST_F (ControllerTest, FrontPanelKeysAndEncodersReachTheMapping)
{
    virtualpanel::VirtualPanelNodes nodes;
    juce::String error;
    ASSERT_TRUE (nodes.create (SystemRoot (root.get()), error)) << error;
    auto& c = start();
    KeyRecorder keys;
    EncoderRecorder encoders;
    c.setPanelKeys (nullptr, &keys);
    c.setEncoderDispatch (&encoders);

    // The matrix reports a scan code, the key and a sync record; the tick reads one record
    // per group, so a matrix key takes effect on the second tick.
    auto tick = [&] (int times) {
        for (int i = 0; i < times; ++i)
            c.timerCallback();
    };
    ASSERT_TRUE (nodes.writeKey (KeyGroup::keyMatrix, 61, 1, stampAt (0)));   // F3 pressed
    ASSERT_TRUE (nodes.writeKey (KeyGroup::pushKeys, 2, 1, stampAt (1)));     // KEY_1 pressed
    tick (3);
    ASSERT_EQ (keys.matrix.size(), 1u);
    EXPECT_EQ (keys.matrix[0], std::make_pair (std::uint64_t { 0 }, std::uint64_t { 4 }));
    ASSERT_EQ (keys.push.size(), 1u);
    EXPECT_EQ (keys.push[0], std::make_pair (std::uint64_t { 0 }, std::uint64_t { 1 }));
    ASSERT_TRUE (nodes.writeKey (KeyGroup::keyMatrix, 61, 0, stampAt (50)));
    tick (3);
    ASSERT_EQ (keys.matrix.size(), 2u);
    EXPECT_EQ (keys.matrix[1], std::make_pair (std::uint64_t { 4 }, std::uint64_t { 0 }));

    AudioBlock block (c);
    ASSERT_TRUE (nodes.writeDetent (2, 1, stampAt (100)));
    block.run();
    EXPECT_NE (std::find (encoders.encoders.begin(), encoders.encoders.end(), 2), encoders.encoders.end());

    // While the preset name is edited only encoder 1 counts.
    c.globalPageToggle (4, true);
    encoders.encoders.clear();
    ASSERT_TRUE (nodes.writeDetent (2, 1, stampAt (400)));
    ASSERT_TRUE (nodes.writeDetent (1, 1, stampAt (400)));
    block.run();
    block.run();
    ASSERT_FALSE (encoders.encoders.empty());
    for (const int e : encoders.encoders)
        EXPECT_EQ (e, 1);
    c.setEncoderDispatch (nullptr);
    c.setPanelKeys (nullptr, nullptr);
}
} // namespace sonavor::test

// Keys through real evdev records in FIFOs: one record per tick, held keys, unknown codes.
#include "PanelTestSupport.h"

namespace sonavor::test
{
namespace
{
// The old and new masks one handler call would receive; the defaulted == lets whole sequences be
// compared.
struct Handled
{
    std::uint64_t oldMask, newMask;
    bool operator== (const Handled&) const = default;
};

// Runs controller ticks and returns what the key handlers of each group were given.
struct Ticks
{
    std::vector<Handled> pushKeys, keyMatrix;

    // After each tick, a group with a change has its masks recorded and is committed, so later
    // ticks report only new changes.
    void run (FrontPanel& panel, int ticks)
    {
        for (int i = 0; i < ticks; ++i)
        {
            panel.readKeys();
            for (auto [mask, handled] : { std::pair { &panel.getPushKeys(), &pushKeys }, std::pair { &panel.getKeyMatrix(), &keyMatrix } })
                if (mask->hasChanged())
                {
                    handled->push_back ({ mask->getOldMask(), mask->getNewMask() });
                    mask->commit();
                }
        }
    }
};

// Bit 12 of the key matrix mask, the bit that key code 183 sets in these tests.
constexpr std::uint64_t kF13 = 1u << 12;

TEST (PanelKeys, AHeldKeyGivesOnePressAndOneRelease)
{
    PanelRoot panelRoot;
    FrontPanel panel (panelRoot.root);
    Ticks ticks;
    panelRoot.nodes.writeKey (KeyGroup::keyMatrix, 183, 1, {});
    // Fifty ticks while held still give one press: a held key is no new change.
    ticks.run (panel, 50);
    panelRoot.nodes.writeKey (KeyGroup::keyMatrix, 183, 0, {});
    ticks.run (panel, 50);
    EXPECT_EQ (ticks.keyMatrix, (std::vector<Handled> { { 0, kF13 }, { kF13, 0 } }));
    EXPECT_TRUE (ticks.pushKeys.empty());
}

TEST (PanelKeys, KeysOfOneReportArriveOnSuccessiveTicks)
{
    PanelRoot panelRoot;
    FrontPanel panel (panelRoot.root);
    const input_event report[] { makeRecord (1, 0, EV_KEY, KEY_1, 1), makeRecord (1, 0, EV_KEY, KEY_3, 1),
                                 makeRecord (1, 0, EV_SYN, SYN_REPORT, 0) };
    // Two key records and the report arrive together but are read one per tick: the first tick
    // sets bit 0 (mask 1), the second adds bit 2 (mask 5), and the report and later ticks change
    // nothing.
    ASSERT_TRUE (panelRoot.nodes.writeRecords (kPushKeyDevice, report, 3));
    Ticks ticks;
    ticks.run (panel, 1);
    EXPECT_EQ (ticks.pushKeys, (std::vector<Handled> { { 0, 1 } }));
    ticks.run (panel, 1);
    EXPECT_EQ (ticks.pushKeys, (std::vector<Handled> { { 0, 1 }, { 1, 5 } }));
    ticks.run (panel, 5);
    EXPECT_EQ (ticks.pushKeys.size(), 2u);
}

TEST (PanelKeys, UnknownCodesMarkAChangeWithoutABitAndAutoRepeatIsIgnored)
{
    PanelRoot panelRoot;
    FrontPanel panel (panelRoot.root);
    Ticks ticks;
    panelRoot.nodes.writeKey (KeyGroup::keyMatrix, KEY_A, 1, {});    // not a key of the matrix
    panelRoot.nodes.writeKey (KeyGroup::keyMatrix, KEY_F11, 1, {});
    panelRoot.nodes.writeKey (KeyGroup::keyMatrix, KEY_F11, 2, {});
    panelRoot.nodes.writeKey (KeyGroup::keyMatrix, KEY_F11, 2, {});
    panelRoot.nodes.writeKey (KeyGroup::keyMatrix, KEY_F11, 0, {});
    panelRoot.nodes.writeKey (KeyGroup::pushKeys, KEY_F1, 1, {});   // a matrix code on the push keys
    ticks.run (panel, 40);
    constexpr std::uint64_t f11 = 1u << 10;
    // KEY_A gives a change with both masks 0, the two value-2 auto-repeats of F11 give nothing,
    // and F11 itself sets bit 10; the matrix code on the push keys likewise gives only an empty
    // change.
    EXPECT_EQ (ticks.keyMatrix, (std::vector<Handled> { { 0, 0 }, { 0, f11 }, { f11, 0 } }));
    EXPECT_EQ (ticks.pushKeys, (std::vector<Handled> { { 0, 0 } }));
}
} // namespace
} // namespace sonavor::test

// Cards in the slots of a simulated controller on COM1, as the stand-in host
// creates, starts and runs them: what the card tests share.
#pragma once

#include "families/template/family.h"
#include "tests/bus/host_bus_fixture.h"
#include "vnxhost/host.h"

#include <bit>
#include <string>
#include <vector>

namespace slotcards {

inline modsim::SimCard Card(modsim::CardKind kind, const char* code, uint32_t in = 0,
                            uint32_t out = 0) {
    modsim::SimCard card;
    card.kind = kind;
    card.code = code;
    card.digitalIn = in;
    card.digitalOut = out;
    return card;
}

class SlotCardTest : public bustest::HostBusTest {
  protected:
    // A controller at `address` on COM1 with `card` in `slot`.
    modsim::SimModule* AddController(int address, int slot, const modsim::SimCard& card,
                                     bool checksum = false) {
        modsim::SimModule m;
        m.address = address;
        m.controller = true;
        m.checksum = checksum;
        m.questionOnBadChecksum = true;
        m.cards[static_cast<size_t>(slot)] = card;
        return sim().AddModule(1, m);
    }

    // A card module of `className` with one channel per bit of `mask`.
    static vnxhost::ModuleInstance* PlaceCard(const std::string& className, bool input, WORD mask) {
        const int channels = std::popcount(mask);
        vnxhost::ModuleShape shape{"Card", "", input ? 0 : channels, input ? channels : 0};
        LRESULT created = 0;
        vnxhost::ModuleInstance* m = vnxhost::CreateModule(className, &created, &shape);
        EXPECT_TRUE(m && created) << className;
        return m;
    }
    // The card's address, slot, mask and port (COM1) where its record keeps them.
    static void OnCom1(vnxhost::ModuleInstance* m, int address, int slot, WORD mask, size_t maskAt,
                       size_t portAt) {
        At<int32_t>(m, 388) = address;
        At<int32_t>(m, 392) = slot;
        At<WORD>(m, maskAt) = mask;
        At<ComPortConfig>(m, portAt) = ComPortConfig{1, 3, 8, 1, 0, 1, {}};
    }
    template <class T> static T& At(vnxhost::ModuleInstance* m, size_t offset) {
        return *reinterpret_cast<T*>(m->settings.data() + offset);
    }

    // The host's cycles until the module's first pass is done.
    static bool OnePass(vnxhost::ModuleInstance* m) {
        return CycleUntil([&] { return tmpl::Runtime(&m->record).nextDue > 0; },
                          [&] { vnxhost::ProcessModule(m); });
    }

    // Started, then one pass with the case's inputs: the lines of each as the
    // case has them, each output's value, an output card's outputs after it;
    // no warning, and stopped.
    template <class Case>
    void StartAndPass(vnxhost::ModuleInstance* m, modsim::SimModule* controller, const Case& c,
                      bool outputCard) {
        ASSERT_EQ(vnxhost::SendModuleMessage(m, MODMSG_START), 1)
            << (vnxhost::Warnings().empty() ? ScanErrorText(1) : vnxhost::Warnings()[0].text);
        EXPECT_EQ(sentTexts(), c.start);
        sim().ClearLines();
        for (size_t k = 0; k < c.inputs.size(); ++k)
            vnxhost::QueueInputBlock(&m->record, static_cast<int>(k), {c.inputs[k]});
        ASSERT_TRUE(OnePass(m)) << ScanErrorText(1);
        sim().WaitForLines(c.pass.size(), 1000);
        EXPECT_EQ(sentTexts(), c.pass);
        for (size_t k = 0; k < c.outputs.size(); ++k) {
            const auto& blocks = vnxhost::ReleasedBlocks(&m->connectors[k]);
            ASSERT_EQ(blocks.size(), 1u) << "output " << k;
            EXPECT_EQ(blocks[0].samples[0], c.outputs[k]) << "output " << k;
        }
        if (outputCard)
            sim().Edit([&] {
                EXPECT_EQ(controller->cards[static_cast<size_t>(c.slot)].digitalOut, c.cardOutputs);
            });
        EXPECT_TRUE(vnxhost::Warnings().empty());
        EXPECT_EQ(vnxhost::SendModuleMessage(m, MODMSG_STOP), 1);
    }
};

} // namespace slotcards

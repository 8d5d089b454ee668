/*
 * Checks the parts of a firmware update that come before any data is sent, from the checksum and
 * the message layout up to the module's refusal codes. Image tests start from a valid image,
 * change one property, write it under a temporary root and run checkUpdateFile alone. The module
 * test then calls update with faulty arguments and compares the code it returns. Its last step
 * makes a request on the simulated cable fail, to see that opening the device is reported and
 * cleaned up.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devicelink/BdtpApplicationMessage.h"
#include "devicelink/Crc16.h"
#include "devicelink/DefaultUpdateModule.h"
#include "devicelink/DefaultUpdateModuleImpl.h"
#include "platform/IoctlNumbers.h"
#include "sim/board/Board.h"
#include "sim/fixtures/TempBoardRoot.h"
#include "sim/fixtures/devicelink/UpdateFixtures.h"
#include "sim/fixtures/foundation/Text.h"

namespace {

using namespace update_test;

TEST(Crc16, GivesTheXmodemValuesWhateverTheFirstThreadAndThePieces) {
    // The first use, from several threads at once, builds one table for all.
    const Ubyte check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // Sized before the threads start, so the elements do not move while threads hold references to
    // them. Each thread writes its own element, which needs no lock, and the values are read after
    // the joins.
    std::vector<int> values(4);
    std::vector<std::thread> threads;
    for (int& value : values) {
        threads.emplace_back([&value, &check] {
            Crc16 crc;
            crc.update(check, 9);
            value = crc.getValue();
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(std::vector<int>(4, 0x31C3), values);
    // Entry 1 shows how the table is made: 0x0100 shifted left seven times is 0x8000, and the
    // eighth shift pushes the top bit out and leaves the polynomial 0x1021.
    EXPECT_EQ(0x1021, Crc16::createTable()[1]);

    Bytes data(3000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<Ubyte>(i * 31 + i / 7);
    Crc16 crc;
    // Splitting the data must not change the result, so the running value carries over from one
    // call to the next. A length of zero or below leaves it as it was.
    crc.update(data.data(), 1000);
    crc.update(data.data(), 0);
    crc.update(data.data(), -5);
    crc.update(data.data() + 1000, 2000);
    EXPECT_EQ(sim::crc16Xmodem(data.data(), data.size()), crc.getValue());
    crc.reset();
    EXPECT_EQ(0, crc.getValue());
    // A zero byte on a CRC of 0 gives 0 again, so this CRC cannot notice leading zeros. The image
    // of two zero bytes further down depends on that.
    const Ubyte zero[] = {0};
    crc.update(zero, 1);
    EXPECT_EQ(0, crc.getValue());
}

TEST(BdtpApplicationMessage, TransferMessagesCarryTheirHeaderCountAndSubType) {
    Ubyte data[128];
    for (int i = 0; i < 128; ++i) data[i] = static_cast<Ubyte>(i);
    const std::unique_ptr<BdtpPacket> sector(BdtpApplicationMessage::createSectorData(
        0, 0x1234, data, BdtpApplicationMessage::SECTOR_DATA));
    // Seven bytes come before the 128 of the sector. The fourth, 0x83 = 131, counts what follows
    // it: one for the sub-type, two for the sector number and 128 of data. The number 0x1234 is
    // stored high byte first.
    Bytes payload(135);
    ASSERT_EQ(135, sector->getPayloadData(payload.data(), 135));
    EXPECT_EQ((Bytes{1, 0, 0, 0x83, 0x12, 0x12, 0x34, 0, 1, 2}),
              Bytes(payload.begin(), payload.begin() + 10));
    // Index 134 is 7 + 127, the last data byte, so the sector was carried whole.
    EXPECT_EQ(127, payload[134]);
    // The count rule holds for short messages too: a control message has count 1 and one byte
    // after it, 1a or 11 depending on the second argument, and the open message has count 2 and
    // two zero bytes.
    const std::unique_ptr<BdtpPacket> last(BdtpApplicationMessage::createTransferControl(0, 1));
    const std::unique_ptr<BdtpPacket> first(BdtpApplicationMessage::createTransferControl(0, 0));
    const std::unique_ptr<BdtpPacket> open(BdtpApplicationMessage::createTransferMessage(3, 2));
    EXPECT_EQ("BdtpApplicationMessage [0 70 70 6 6 1 0 0 1 1a]", text(last->toString()));
    EXPECT_EQ("BdtpApplicationMessage [0 70 70 6 6 1 0 0 1 11]", text(first->toString()));
    EXPECT_EQ("BdtpApplicationMessage [3 70 70 7 6 1 0 0 2 0 0]", text(open->toString()));
}

// The image checks alone: the code the module gives for each image (0 when it passes).
class ImageChecks : public ::testing::Test {
protected:
    // Returns 0 when checkUpdateFile throws nothing, otherwise the stage the object had reached. A
    // fresh object per image keeps the stage of one image from showing up in the result of the
    // next.
    int check(const sim::DovImage& image) {
        root_.writeFile(IMAGE, image.text());
        DefaultUpdateModuleImpl impl;
        const std::string failure = thrown([&] { impl.checkUpdateFile(File(IMAGE)); });
        return failure == "nothing thrown" ? 0 : impl.getStage();
    }
    sim::TempBoardRoot root_;
};

TEST_F(ImageChecks, TheCrcAndTheSignatureDecide) {
    const std::string logo = text(DovFirmwareSignature::logo());
    const std::string prefix = text(DovFirmwareSignature::productPrefix());
    struct Case {
        const char* name;
        sim::DovImage image;
        int code;
    };
    std::vector<Case> cases;
    // Starts from a new valid image for each case, so changes do not add up and a refusal can be
    // put down to the one property changed.
    auto add = [&](const char* name, auto change, int code) {
        sim::DovImage image = dovImage();
        change(image);
        cases.push_back({name, image, code});
    };
    auto same = [](sim::DovImage&) {};
    add("a valid image", same, 0);
    add(
        "the smallest valid image", [](sim::DovImage& i) { i.size = sim::DovImage::MINIMUM_SIZE; },
        0);
    add(
        "a large image", [](sim::DovImage& i) { i.size = 100000; }, 0);
    // An error of 1 and one of 0x100 disturb different bytes of the stored CRC, which shows that
    // both bytes are compared.
    add(
        "the CRC's low byte wrong", [](sim::DovImage& i) { i.crcError = 1; }, 5);
    add(
        "the CRC's high byte wrong", [](sim::DovImage& i) { i.crcError = 0x100; }, 5);
    // The CRC stays 0 over zero bytes and matches, so the refusal has to come from the signature
    // check.
    add(
        "two bytes 00 00: the CRC holds, no signature", [](sim::DovImage& i) { i.size = 2; }, 5);
    add(
        "one byte", [](sim::DovImage& i) { i.size = 1; }, 5);
    add(
        "empty", [](sim::DovImage& i) { i.size = 0; }, 5);
    add(
        "too short for the record, CRC right", [](sim::DovImage& i) { i.size = 571; }, 5);
    add(
        "too short to reach the record", [](sim::DovImage& i) { i.size = 300; }, 5);
    add(
        "magic zero",
        [](sim::DovImage& i) {
            i.magic = {0, 0, 0, 0};
        },
        5);
    add(
        "magic stored high byte first",
        [](sim::DovImage& i) {
            // The order of the four bytes counts, not just their values.
            i.magic = {0x12, 0x34, 0x56, 0x78};
        },
        5);
    add(
        "another logo", [&](sim::DovImage& i) { i.logoField = logo.substr(1); }, 5);
    // The whole field has to match, so starting with the logo is not enough.
    add(
        "the logo with a character after it", [&](sim::DovImage& i) { i.logoField = logo + "X"; },
        5);
    add(
        "the logo in lower case", [&](sim::DovImage& i) { i.logoField = "halvern"; }, 5);
    // Blanks and tabs around the logo are ignored on both sides, as this case and the next two
    // show.
    add(
        "the logo padded with blanks", [&](sim::DovImage& i) { i.logoField = logo + "        "; },
        0);
    add(
        "the logo after a blank", [&](sim::DovImage& i) { i.logoField = " " + logo; }, 0);
    add(
        "the logo between a tab and blanks",
        [&](sim::DovImage& i) { i.logoField = "\t" + logo + " "; }, 0);
    // The device type is compared by its beginning, so nothing has to follow the prefix.
    add(
        "the device type is the prefix alone",
        [&](sim::DovImage& i) { i.deviceTypeField = prefix; }, 0);
    add(
        "another prefix", [](sim::DovImage& i) { i.deviceTypeField = "XOV-4P"; }, 5);
    // Unlike the logo, this field is not trimmed, so a leading blank shifts the prefix and the
    // match fails.
    add(
        "the prefix after a blank", [&](sim::DovImage& i) { i.deviceTypeField = " " + prefix; }, 5);
    for (const Case& c : cases) EXPECT_EQ(c.code, check(c.image)) << c.name;
}

TEST_F(ImageChecks, TheBuildConstantsAreALogoWordAndAThreeLetterPrefix) {
    // The limit stands on the left, so these two lines read as a length from 1 to 8.
    EXPECT_GE(8, DovFirmwareSignature::logo().length());
    EXPECT_LT(0, DovFirmwareSignature::logo().length());
    EXPECT_EQ(3, DovFirmwareSignature::productPrefix().length());
}

// Codes 1, 2, 3, 5 and 6: each check refuses its own fault, in order, before
// the link is touched (no DOV is on the cable).
TEST(UpdateModule, EachCheckGivesItsOwnCode) {
    sim::Board board(1, 1);
    sim::TempBoardRoot root;
    root.writeFile(IMAGE, dovImage().text());
    root.writeFile("/tmp/plain", "x");
    std::filesystem::create_directories(root.path() + "/tmp/folder");
    sim::DovImage badCrc = dovImage();
    badCrc.crcError = 1;
    root.writeFile("/tmp/bad.img", badCrc.text());
    // Differs from UNIT_UID in the family byte, 0 in place of 1; the next one has the unknown type
    // 0x2099.
    const Bytes malformed = {0x00, 10, 15, 0x00, 0x43, 0x21, 0x20, 0x20};
    const Bytes unknownType = {0x01, 10, 15, 0x00, 0x43, 0x21, 0x20, 0x99};
    const Ubyte* unit = UNIT_UID.data();
    struct Case {
        const char* name;
        const char* device;
        const char* image;
        const Ubyte* uid;
        int code;
    };
    // Rows carry one fault apart from "the device is checked first", where device, image and
    // identifier are all bad and the device code has to win. The DOV's identifier is well formed
    // and is refused for its type.
    const Case cases[] = {
        {"no device path", nullptr, IMAGE, unit, UpdateModule::INVALID_DEVICE},
        {"no such node", "/dev/dlout9", IMAGE, unit, UpdateModule::INVALID_DEVICE},
        {"a regular file", "/tmp/plain", IMAGE, unit, UpdateModule::INVALID_DEVICE},
        {"a directory", "/tmp/folder", IMAGE, unit, UpdateModule::INVALID_DEVICE},
        {"the device is checked first", "/tmp/folder", nullptr, nullptr,
         UpdateModule::INVALID_DEVICE},
        {"no image path", DEVICE, nullptr, unit, UpdateModule::INVALID_PATHNAME},
        {"no such image", DEVICE, "/home/adminupgrade_user/NONE.IMG", unit,
         UpdateModule::INVALID_PATHNAME},
        {"the image a directory", DEVICE, "/tmp/folder", unit, UpdateModule::INVALID_PATHNAME},
        {"the image a device node", DEVICE, DEVICE, unit, UpdateModule::INVALID_PATHNAME},
        {"no identifier", DEVICE, IMAGE, nullptr, UpdateModule::INVALID_UID},
        {"a malformed identifier", DEVICE, IMAGE, malformed.data(), UpdateModule::INVALID_UID},
        {"an unknown type", DEVICE, IMAGE, unknownType.data(), UpdateModule::INVALID_UID},
        {"a DOV's identifier", DEVICE, IMAGE, DOV_UID.data(), UpdateModule::INVALID_UID},
        {"a wrong CRC", DEVICE, "/tmp/bad.img", unit, UpdateModule::INVALID_UPDATE_FILE},
    };
    // One module serves the whole table, so a refused update must not affect the call after it.
    DefaultUpdateModule module;
    for (const Case& c : cases)
        EXPECT_EQ(c.code, module.update(c.device, c.image, c.uid)) << c.name;

    // Type 0x2021 passes the identifier check, so the call gets as far as the device. The failure
    // is armed just before it because it hits the next such request.
    const Bytes smallKel = {0x01, 10, 15, 0x00, 0x43, 0x21, 0x20, 0x21};
    board.cable(1).failNextRequest(platform::DL_IOCTL_SET_READ_TIMEOUT);
    EXPECT_EQ(UpdateModule::FAILED_TO_OPEN_DEVICE, module.update(DEVICE, IMAGE, smallKel.data()));
    // A failed opening must leave no node open on the cable.
    EXPECT_EQ(0, board.cable(1).openNodes());
}

}  // namespace

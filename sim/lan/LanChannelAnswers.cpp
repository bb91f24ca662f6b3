// Fixed answers of the simulated LAN channel (channel 1), as data.
#include "LanChannelAnswers.h"
#include "TCipherSuites.h"

namespace lananswers {

namespace {

constexpr uint8_t LanChannel = 0x01;
constexpr uint8_t RecordsPerRead = 16;
constexpr uint8_t SuiteRecordStart = 0xC0;
constexpr uint8_t OfferedSuites[] = {1, 2, 3, 6, 7, 8, 11, 12, 15, 16, 17};
// Device ID 0x20, revision 1, firmware 1.00, IPMI 2.0, the example
// enterprise number 32473, product 0x0001.
constexpr uint8_t DeviceId[] = {0x20, 0x01, 0x01, 0x00, 0x02, 0x9F, 0xD9, 0x7E, 0x00, 0x01, 0x00};
// IPMI 2.0 extended capabilities; non-null user names only; channel speaks 2.0.
constexpr uint8_t AuthCapabilities[] = {LanChannel, 0x80, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00};

TBytes SuiteRecords(bool allowSuiteZero)
{
    TBytes records;
    auto add = [&records](uint8_t id) {
        uint8_t auth = 0, integrity = 0, confidentiality = 0;
        if (!SuiteNumbersOf(id, auth, integrity, confidentiality)) return;
        records.insert(records.end(), {SuiteRecordStart, id, auth, static_cast<uint8_t>(0x40 | integrity),
                                       static_cast<uint8_t>(0x80 | confidentiality)});
    };
    if (allowSuiteZero) add(0);
    for (uint8_t id : OfferedSuites) add(id);
    return records;
}

bool CipherSuites(const TBytes& request, bool allowSuiteZero, uint8_t& code, TBytes& data)
{
    if (request.size() < 3) {
        code = InvalidDataField;
        return true;
    }
    const TBytes records = SuiteRecords(allowSuiteZero);
    const size_t start = static_cast<size_t>(request[2] & 0x3F) * RecordsPerRead;
    code = 0;
    data = {LanChannel};
    for (size_t i = start; i < records.size() && i < start + RecordsPerRead; ++i) data.push_back(records[i]);
    return true;
}

} // namespace

bool AnswerChannelCommand(uint8_t netFn, uint8_t command, const TBytes& request, bool allowSuiteZero, uint8_t& code,
                          TBytes& data)
{
    if (netFn != NetFnApp) return false;
    code = 0;
    switch (command) {
    case GetDeviceId: data.assign(std::begin(DeviceId), std::end(DeviceId)); return true;
    case GetChannelAuthCapabilities: data.assign(std::begin(AuthCapabilities), std::end(AuthCapabilities)); return true;
    case GetChannelCipherSuites: return CipherSuites(request, allowSuiteZero, code, data);
    default: return false;
    }
}

} // namespace lananswers

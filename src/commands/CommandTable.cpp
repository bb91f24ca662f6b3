// No header of its own: the rows are declared with their type in commands/CommandFrame.h.
// The rows of the command set: each command's network function, number,
// heading and OK line, and its failure mapping.
#include "commands/CommandFrame.h"

const TCommandRow PhaseOneRow = {NetFnFirmware,
                                 CommandPhaseOne,
                                 "\nFirmware Update Phase 1 Command (%s)\n",
                                 nullptr,
                                 &PhaseOneMap,
                                 rcPhaseOneFailed,
                                 failureKeepsOthers,
                                 effectChangesBmc};
const TCommandRow LegacyPhaseOneRow = {NetFnFirmware,
                                       CommandPhaseOne,
                                       "\nLegacy Firmware Update Phase 1 Command (%s)\n",
                                       nullptr,
                                       &PhaseOneMap,
                                       rcPhaseOneFailed,
                                       failureKeepsOthers,
                                       effectChangesBmc};
const TCommandRow PhaseTwoRow = {NetFnFirmware,
                                 CommandPhaseTwo,
                                 "\nFirmware Update Phase 2 Command (%s)\n",
                                 nullptr,
                                 &PhaseTwoMap,
                                 rcPhaseTwoFailed,
                                 failureKeepsOthers,
                                 effectChangesBmc};
const TCommandRow PhaseTwoDataRow = {NetFnFirmware,
                                     CommandPhaseTwo,
                                     "\nFirmware Update Phase 2 Command (%s)\n",
                                     nullptr,
                                     &PhaseTwoDataMap,
                                     rcPhaseTwoFailed,
                                     failureKeepsOthers,
                                     effectChangesBmc};
const TCommandRow PhaseThreeRow = {NetFnFirmware,
                                   CommandPhaseThree,
                                   "\nFirmware Update Phase 3 Command (%s)\n",
                                   nullptr,
                                   &PhaseThreeMap,
                                   rcPhaseThreeFailed,
                                   failureKeepsOthers,
                                   effectChangesBmc};
const TCommandRow GetUpdateStatusRow = {
    NetFnFirmware, CommandGetUpdateStatus, "\nGet Firmware Update Status Command (%s)\n",
    nullptr,       &GetUpdateStatusMap,    rcGetUpdateStatusFailed,
    failureAlways, effectSafeToRepeat};
const TCommandRow GetFirmwareVersionRow = {
    NetFnFirmware, CommandGetFirmwareVersion, "\nGet Firmware Version Command (%s)\n",
    nullptr,       &GetFirmwareVersionMap,    rcGetVersionFailed,
    failureAlways, effectSafeToRepeat};
const TCommandRow SetImageStatusRow = {NetFnFirmware,
                                       CommandSetImageStatus,
                                       "\nSet Firmware Image Status Command (%s)\n",
                                       nullptr,
                                       &SetImageStatusMap,
                                       rcSetImageStatusFailed,
                                       failureKeepsOthers,
                                       effectSafeToRepeat};
const TCommandRow GracefulResetRow = {NetFnOemGroup,
                                      CommandGracefulReset,
                                      "\nZarn Graceful Reset Command (%s)\n",
                                      "   Zarn Graceful Reset Command OK\n",
                                      &GracefulResetMap,
                                      rcResetFailed,
                                      failureAlways,
                                      effectChangesBmc};
// The only heading without the interface name.
const TCommandRow CancelUpdateRow = {NetFnFirmware,
                                     CommandCancelUpdate,
                                     "\nCancel Firmware Update Command\n",
                                     "   Cancel Firmware Update Command OK\n",
                                     &CancelUpdateMap,
                                     rcCancelFailed,
                                     failureKeepsOthers,
                                     effectChangesBmc};
const TCommandRow InitRemoteUpdateRow = {NetFnFirmware,
                                         CommandInitRemoteUpdate,
                                         "\nInit Remote Firmware Update Command (%s)\n",
                                         "   Init Remote Firmware Update Command OK\n",
                                         &InitRemoteUpdateMap,
                                         rcInitRemoteFailed,
                                         failureKeepsOthers,
                                         effectChangesBmc};
// The heading of a configuration piece; a single parameter has one more line feed in front.
const TCommandRow SetRemoteConfigRow = {NetFnFirmware,
                                        CommandSetRemoteConfig,
                                        "Set Remote Firmware Update Config Command (%s)\n",
                                        "   Set Remote Firmware Update Config Command OK\n\n",
                                        &SetRemoteConfigMap,
                                        rcSetRemoteConfigFailed,
                                        failureKeepsOthers,
                                        effectSafeToRepeat};
const TCommandRow RetrieveImageRow = {NetFnFirmware,
                                      CommandRetrieveImage,
                                      "\nRetrieve Firmware Image Command (%s)\n",
                                      "   Retrieve Firmware Image Command OK\n",
                                      &RetrieveImageMap,
                                      rcRetrieveImageFailed,
                                      failureKeepsOthers,
                                      effectChangesBmc};
const TCommandRow UpdateFirmwareRow = {NetFnFirmware,
                                       CommandUpdateFirmware,
                                       "\nUpdate Firmware Command (%s)\n",
                                       "   Update Firmware Command OK\n",
                                       &UpdateFirmwareMap,
                                       rcUpdateStandbyFailed,
                                       failureKeepsOthers,
                                       effectChangesBmc};
const TCommandRow GetUpdateTimeoutRow = {
    NetFnFirmware, CommandGetUpdateTimeout, "\nGet Firmware Update Timeout Value Command (%s)\n",
    nullptr,       &GetUpdateTimeoutMap,    rcTimeoutValueFailed50,
    failureAlways, effectSafeToRepeat};
const TCommandRow SetUpdateTimeoutRow = {NetFnFirmware,
                                         CommandSetUpdateTimeout,
                                         "\nSet Firmware Update Timeout Value Command (%s)\n",
                                         "   Set Firmware Update Time-out Value Command OK\n",
                                         &SetUpdateTimeoutMap,
                                         rcTimeoutValueFailed51,
                                         failureAlways,
                                         effectChangesBmc};

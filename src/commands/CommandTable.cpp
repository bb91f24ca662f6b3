// The rows of the command set (declared in CommandFrame.h): each command's
// network function, number, heading and OK line, and its failure mapping.
#include "commands/CommandFrame.h"

const TCommandRow PhaseOneCommand = {
    NetFnFirmware, CommandPhaseOne, "\nFirmware Update Phase 1 Command (%s)\n", nullptr,
    &PhaseOneMap, rcPhaseOneFailed, failureKeepsOthers};
const TCommandRow LegacyPhaseOneCommand = {
    NetFnFirmware, CommandPhaseOne, "\nLegacy Firmware Update Phase 1 Command (%s)\n", nullptr,
    &PhaseOneMap, rcPhaseOneFailed, failureKeepsOthers};
const TCommandRow PhaseTwoCommand = {
    NetFnFirmware, CommandPhaseTwo, "\nFirmware Update Phase 2 Command (%s)\n", nullptr,
    &PhaseTwoMap, rcPhaseTwoFailed, failureKeepsOthers};
const TCommandRow PhaseTwoDataCommand = {
    NetFnFirmware, CommandPhaseTwo, "\nFirmware Update Phase 2 Command (%s)\n", nullptr,
    &PhaseTwoDataMap, rcPhaseTwoFailed, failureKeepsOthers};
const TCommandRow PhaseThreeCommand = {
    NetFnFirmware, CommandPhaseThree, "\nFirmware Update Phase 3 Command (%s)\n", nullptr,
    &PhaseThreeMap, rcPhaseThreeFailed, failureKeepsOthers};
const TCommandRow GetUpdateStatusCommand = {
    NetFnFirmware, CommandGetUpdateStatus, "\nGet Firmware Update Status Command (%s)\n", nullptr,
    &GetUpdateStatusMap, rcGetUpdateStatusFailed, failureAlways};
const TCommandRow GetFirmwareVersionCommand = {
    NetFnFirmware, CommandGetFirmwareVersion, "\nGet Firmware Version Command (%s)\n", nullptr,
    &GetFirmwareVersionMap, rcGetVersionFailed, failureAlways};
const TCommandRow SetImageStatusCommand = {
    NetFnFirmware, CommandSetImageStatus, "\nSet Firmware Image Status Command (%s)\n", nullptr,
    &SetImageStatusMap, rcSetImageStatusFailed, failureKeepsOthers};
const TCommandRow GracefulResetCommand = {
    NetFnOemGroup, CommandGracefulReset, "\nZarn Graceful Reset Command (%s)\n",
    "   Zarn Graceful Reset Command OK\n", &GracefulResetMap, rcResetFailed, failureAlways};
// The only heading without the interface name.
const TCommandRow CancelUpdateCommand = {
    NetFnFirmware, CommandCancelUpdate, "\nCancel Firmware Update Command\n",
    "   Cancel Firmware Update Command OK\n", &CancelUpdateMap, rcCancelFailed, failureKeepsOthers};
const TCommandRow InitRemoteUpdateCommand = {
    NetFnFirmware, CommandInitRemoteUpdate, "\nInit Remote Firmware Update Command (%s)\n",
    "   Init Remote Firmware Update Command OK\n", &InitRemoteUpdateMap, rcInitRemoteFailed, failureKeepsOthers};
// The heading of a configuration piece; a single parameter has one more line feed in front.
const TCommandRow SetRemoteConfigCommand = {
    NetFnFirmware, CommandSetRemoteConfig, "Set Remote Firmware Update Config Command (%s)\n",
    "   Set Remote Firmware Update Config Command OK\n\n", &SetRemoteConfigMap, rcSetRemoteConfigFailed,
    failureKeepsOthers};
const TCommandRow RetrieveImageCommand = {
    NetFnFirmware, CommandRetrieveImage, "\nRetrieve Firmware Image Command (%s)\n",
    "   Retrieve Firmware Image Command OK\n", &RetrieveImageMap, rcRetrieveImageFailed, failureKeepsOthers};
const TCommandRow UpdateFirmwareCommand = {
    NetFnFirmware, CommandUpdateFirmware, "\nUpdate Firmware Command (%s)\n", "   Update Firmware Command OK\n",
    &UpdateFirmwareMap, rcUpdateStandbyFailed, failureKeepsOthers};
const TCommandRow GetUpdateTimeoutCommand = {
    NetFnFirmware, CommandGetUpdateTimeout, "\nGet Firmware Update Timeout Value Command (%s)\n", nullptr,
    &GetUpdateTimeoutMap, rcTimeoutValueFailed50, failureAlways};
const TCommandRow SetUpdateTimeoutCommand = {
    NetFnFirmware, CommandSetUpdateTimeout, "\nSet Firmware Update Timeout Value Command (%s)\n",
    "   Set Firmware Update Time-out Value Command OK\n", &SetUpdateTimeoutMap, rcTimeoutValueFailed51,
    failureAlways};

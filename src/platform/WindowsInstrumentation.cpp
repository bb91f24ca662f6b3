// No header of its own: the Windows provider behind platform/Instrumentation.h.
// Answers the disk search's questions through COM and WMI (namespace
// ROOT\CIMV2, and StdRegProv under root\default for the mounted devices).
#ifdef _WIN32
#include "platform/DescribedInstrumentation.h"
#include "platform/Instrumentation.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <wbemidl.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// Drops one reference and nulls the caller's own pointer through the reference parameter. A null
// pointer is accepted and a second call does nothing, so the cleanup paths can release every
// pointer without checking how far the work got.
template <typename T>
void ReleaseInterface(T*& object)
{
    if (object) object->Release();
    object = nullptr;
}

// The caller owns the returned string and must free it with SysFreeString, directly or through
// VariantClear. Text that cannot be converted gives an empty string.
BSTR NewComString(const std::string& text)
{
    // Passing -1 makes the count include the closing zero: "WQL" gives 4, and SysAllocString then
    // copies the 3 characters before that zero. When the count is 0, the one zero character below
    // stands in as an empty text.
    const int length = MultiByteToWideChar(CP_THREAD_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(length > 0 ? length : 1, L'\0');
    if (length > 0) MultiByteToWideChar(CP_THREAD_ACP, 0, text.c_str(), -1, &wide[0], length);
    return SysAllocString(wide.c_str());
}

// A COM string made for one call.
class TComText {
public:
    explicit TComText(const std::string& text) : value(NewComString(text)) {}
    ~TComText() { SysFreeString(value); }
    // Copying is barred because two objects would free the same string.
    TComText(const TComText&) = delete;
    TComText& operator=(const TComText&) = delete;
    // Lends the string for a call; it stays owned here, so the object must outlive that call.
    operator BSTR() const { return value; }

private:
    BSTR value = nullptr;
};

// The system's text for the thread's last error, after the failed call's name.
std::string SystemErrorLine(const char* call)
{
    char* text = nullptr;
    // GetLastError is read here, so this function has to be called straight after the failed call,
    // before anything else can set another error. The system allocates the buffer, which is why it
    // goes back through LocalFree; when no text is found the pointer stays null and the line ends
    // after the colon.
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   GetLastError(), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text), 0,
                   nullptr);
    std::string line = std::string("   ") + call + ": " + (text ? text : "") + "\n";
    if (text) LocalFree(text);
    return line;
}

// Takes an explicit length, so the source needs no closing zero and none is added to the result.
// Empty input is a success and gives empty text. Use the result only when true is returned.
[[nodiscard]] bool ToNarrowText(const wchar_t* text, size_t length, std::string& narrow)
{
    narrow.clear();
    if (length == 0) return true;
    // The first call only measures; the second must then write exactly that many bytes, or the
    // conversion counts as failed.
    const int size = WideCharToMultiByte(CP_THREAD_ACP, WC_NO_BEST_FIT_CHARS, text, static_cast<int>(length), nullptr,
                                         0, nullptr, nullptr);
    if (size <= 0) return false;
    narrow.assign(static_cast<size_t>(size), '\0');
    return WideCharToMultiByte(CP_THREAD_ACP, WC_NO_BEST_FIT_CHARS, text, static_cast<int>(length), &narrow[0], size,
                               nullptr, nullptr) == size;
}

// One property of a WMI object; the value read is always released.
class TPropertyValue {
public:
    TPropertyValue(IWbemClassObject* object, const wchar_t* name)
    {
        VariantInit(&value);
        // Stays false for a null object, a failed Get, and a property that WMI reports as null.
        // The readers below then leave their target as it was, which lets callers tell a missing
        // value from an empty or zero one.
        read = object && SUCCEEDED(object->Get(name, 0, &value, nullptr, nullptr)) && value.vt != VT_NULL &&
               value.vt != VT_ERROR;
    }
    // VariantClear also frees the string or array inside the value, so nothing may keep a pointer
    // into it. The readers copy what they need.
    ~TPropertyValue() { VariantClear(&value); }
    TPropertyValue(const TPropertyValue&) = delete;
    TPropertyValue& operator=(const TPropertyValue&) = delete;

    void AsText(TProperty<std::string>& property) const
    {
        // SysStringLen gives the string's stored length, so the conversion does not depend on
        // finding a zero, and a null string counts as length 0.
        std::string text;
        if (read && value.vt == VT_BSTR && ToNarrowText(value.bstrVal, SysStringLen(value.bstrVal), text))
            property.Set(text);
    }
    // WMI delivers 64-bit numbers as decimal text.
    void AsNumber64(TProperty<uint64_t>& property) const
    {
        if (!read || value.vt != VT_BSTR || !value.bstrVal || !*value.bstrVal) return;
        uint64_t number = 0;
        for (const wchar_t* digit = value.bstrVal; *digit; ++digit) {
            // One character that is not a digit, a sign or space included, rejects the whole text
            // and leaves the property unset.
            if (*digit < L'0' || *digit > L'9') return;
            const uint64_t next = number * 10 + static_cast<uint64_t>(*digit - L'0');
            // Catches overflow by undoing the step. With number at 1844674407370955161, a digit 5
            // gives the largest 64-bit value and divides back correctly, while a digit 6 wraps
            // round to 0, which does not.
            if (next / 10 != number) return;
            number = next;
        }
        property.Set(number);
    }
    // 32-bit numbers come as VT_I4 or VT_UI4.
    void AsNumber32(TProperty<uint32_t>& property) const
    {
        // Both types share the same four bytes of the union, so reading ulVal serves either; a
        // signed -1 would come out as 4294967295.
        if (read && (value.vt == VT_I4 || value.vt == VT_UI4)) property.Set(static_cast<uint32_t>(value.ulVal));
    }
    // Succeeds only for an array of unsigned bytes. An element that cannot be read makes it return
    // false with the bytes before it already stored, so the output counts only on true.
    [[nodiscard]] bool AsBytes(std::string& bytes) const
    {
        if (!read || value.vt != (VT_ARRAY | VT_UI1) || !value.parray) return false;
        LONG lower = 0;
        LONG upper = -1;
        if (FAILED(SafeArrayGetLBound(value.parray, 1, &lower)) || FAILED(SafeArrayGetUBound(value.parray, 1, &upper)))
            return false;
        bytes.clear();
        // Both bounds are inclusive and the lower one need not be 0. An empty array has its upper
        // bound one below the lower, so the loop is skipped and the result is true with no bytes.
        for (LONG index = lower; index <= upper; ++index) {
            unsigned char byte = 0;
            if (FAILED(SafeArrayGetElement(value.parray, &index, &byte))) return false;
            bytes.push_back(static_cast<char>(byte));
        }
        return true;
    }

private:
    VARIANT value;
    bool read = false;
};

// A failed call and the system's code for it.
std::string CallFailure(const std::string& call, HRESULT status)
{
    // Ten characters such as 0x80004005 plus the closing zero take 11 of the 16 bytes.
    char code[16];
    snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
    return call + " failed (" + code + ")";
}

// Creates a locator and connects it to a namespace, with the proxy security set.
[[nodiscard]] uint32_t ConnectNamespace(const char* space, IWbemServices*& services, IWbemLocator*& locator)
{
    if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                reinterpret_cast<void**>(&locator))))
        return instrumentFailed;
    const TComText name(space);
    // The blanket sets the identity and authentication used for calls through this services
    // pointer, so it has to be in place before the first query or method call.
    if (FAILED(locator->ConnectServer(name, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services)) ||
        FAILED(CoSetProxyBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                                 RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE))) {
        ReleaseInterface(services);
        ReleaseInterface(locator);
        return instrumentFailed;
    }
    return instrumentOk;
}

// Holds one connection to ROOT\CIMV2 from Open to Close. The listing methods send WQL through
// Query and turn each returned object into a plain record, while the mounted-device lookup makes a
// short connection of its own.
class TWmiInstrumentation : public TInstrumentation {
public:
    ~TWmiInstrumentation() override { Close(); }

    uint32_t Open() override
    {
        messages.clear();
        // A success here needs a matching CoUninitialize, even when COM was already running on the
        // thread. The failing branches below make that call themselves; after a full success Close
        // makes it.
        if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
            messages = "\n   Initialize COM failed when calling CoInitializeEx()\n\n   Initialize COM failed\n";
            return instrumentFailed;
        }
        const uint32_t security = SetCOMSecurity();
        if (security != instrumentOk) {
            messages += "\n   Initialize COM failed when calling SetCOMSecurity()\n";
            CoUninitialize();
            messages += "\n   Initialize COM failed\n";
            return security;
        }
        if (ConnectNamespace("ROOT\\CIMV2", services, locator) != instrumentOk) {
            messages += "\n   Initialize WMI Service failed\n";
            CoUninitialize();
            return instrumentFailed;
        }
        // Set only once everything has worked, so that a Close after a failed Open does not end
        // COM a second time.
        comStarted = true;
        return instrumentOk;
    }

    void Close() override
    {
        // The interfaces go first, since they must not be used once CoUninitialize has ended COM
        // for the thread. The cleared pointers and flag make a repeated Close harmless, which the
        // destructor relies on.
        ReleaseInterface(locator);
        ReleaseInterface(services);
        if (comStarted) CoUninitialize();
        comStarted = false;
    }

    uint32_t ListLogicalDisks(std::vector<TLogicalDisk>& disks) override
    {
        // A disk is listed even when WMI has no value for some property, for example a drive with
        // no medium and therefore no size; that property is just left unset.
        return Query("SELECT * FROM Win32_LogicalDisk", [&disks](IWbemClassObject* object) {
            TLogicalDisk disk;
            TPropertyValue(object, L"DeviceID").AsText(disk.deviceId);
            TPropertyValue(object, L"Size").AsNumber64(disk.size);
            TPropertyValue(object, L"VolumeName").AsText(disk.volumeName);
            disks.push_back(disk);
        });
    }

    // Returns the failure of the query itself first, then instrumentNothingFound if the disk has
    // no associated partition, and otherwise the result of reading the name.
    uint32_t FindPartition(const std::string& deviceId, std::string& partition) override
    {
        bool found = false;
        uint32_t result = instrumentNothingFound;
        const uint32_t query = Query("ASSOCIATORS OF {Win32_LogicalDisk.DeviceID=\"" + deviceId +
                                         "\"} WHERE AssocClass = Win32_LogicalDiskToPartition",
                                     [&](IWbemClassObject* object) {
                                         // Only the first partition counts. The visitor cannot
                                         // stop Query, so later objects still arrive and are
                                         // passed over.
                                         if (found) return;
                                         found = true;
                                         TProperty<std::string> name;
                                         TPropertyValue(object, L"DeviceID").AsText(name);
                                         partition = name.value;
                                         result = name.result;
                                     });
        return query != instrumentOk ? query : result;
    }

    uint32_t ListPartitionDrives(const std::string& partition, std::vector<TDiskDrive>& drives) override
    {
        // Expects the partition's DeviceID as FindPartition delivers it, because it becomes the
        // key in the object path of the query.
        return Query("ASSOCIATORS OF {Win32_DiskPartition.DeviceID=\"" + partition +
                         "\"} WHERE AssocClass = Win32_DiskDriveToDiskPartition",
                     [&drives](IWbemClassObject* object) {
                         TDiskDrive drive;
                         TPropertyValue(object, L"Name").AsText(drive.name);
                         TPropertyValue(object, L"PNPDeviceID").AsText(drive.pnpDeviceId);
                         TPropertyValue(object, L"InterfaceType").AsText(drive.interfaceType);
                         TPropertyValue(object, L"TotalSectors").AsNumber64(drive.totalSectors);
                         TPropertyValue(object, L"BytesPerSector").AsNumber32(drive.bytesPerSector);
                         drives.push_back(drive);
                     });
    }

    uint32_t ReadMountedDevice(const std::string& deviceId, std::string& text) override
    {
        failure.clear();
        IWbemServices* registry = nullptr;
        IWbemLocator* registryLocator = nullptr;
        // StdRegProv is reached through root\default here, so the connection made by Open does not
        // serve. This one lives for a single call, but still needs COM started by Open.
        if (ConnectNamespace("root\\default", registry, registryLocator) != instrumentOk) {
            failure = "the namespace root\\default cannot be reached";
            return instrumentFailed;
        }
        // "E:" asks for the value \DosDevices\E:. At most 51 characters of the id are used, which
        // with the 12 of the prefix limits the name to 63.
        const uint32_t result = CallGetBinaryValue(registry, "\\DosDevices\\" + deviceId.substr(0, 51), text);
        if (result != instrumentOk) failure = "StdRegProv.GetBinaryValue gives no mounted-device value for " + deviceId;
        ReleaseInterface(registryLocator);
        ReleaseInterface(registry);
        return result;
    }

    uint32_t ListFloppyDrives(std::vector<TFloppyDrive>& drives) override
    {
        return Query("SELECT * FROM Win32_FloppyDrive", [&drives](IWbemClassObject* object) {
            TFloppyDrive drive;
            TPropertyValue(object, L"Name").AsText(drive.name);
            TPropertyValue(object, L"PNPDeviceID").AsText(drive.pnpDeviceId);
            drives.push_back(drive);
        });
    }

    // "E:" alone names the drive's current folder; its top level is "E:\".
    uint32_t AttachFolder(const std::string& deviceId, std::string& folder) override
    {
        // Nothing is mounted here, so ReleaseFolder has nothing to undo. "E:" becomes "E:\", an id
        // that already ends in a backslash is kept, and an empty one stays empty.
        folder = deviceId;
        if (!folder.empty() && folder.back() != '\\') folder += '\\';
        return instrumentOk;
    }
    void ReleaseFolder() override {}

    // The messages of Open come first, as they explain why the later questions could not be
    // answered.
    std::string FailureReason() const override { return messages.empty() ? failure : messages; }

private:
    // Sets the security for the whole process, so it has to run after COM is started and before
    // the first connection is made.
    uint32_t SetCOMSecurity()
    {
        uint32_t result = instrumentOk;
        OSVERSIONINFOA version{};
        version.dwOSVersionInfoSize = sizeof(version);
        if (!GetVersionExA(&version)) {
            messages += SystemErrorLine("GetVersionEx");
            // A zeroed version cannot match 5.0 below, so the general branch is taken; the failed
            // result is kept for the return.
            version = OSVERSIONINFOA{};
            result = instrumentFailed;
        }
        HRESULT status;
        // Version 5.0 is Windows 2000, which gets an explicit list of authentication services;
        // other versions pass none.
        if (version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion == 5 &&
            version.dwMinorVersion == 0) {
            SEC_WINNT_AUTH_IDENTITY_W identity{};
            identity.Flags = SEC_WINNT_AUTH_IDENTITY_UNICODE;
            SOLE_AUTHENTICATION_INFO entries[2] = {{RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, &identity},
                                                   {RPC_C_AUTHN_GSS_KERBEROS, RPC_C_AUTHZ_NONE, &identity}};
            SOLE_AUTHENTICATION_LIST list{2, entries};
            status = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                                          RPC_C_IMP_LEVEL_IMPERSONATE, &list, EOAC_NONE, nullptr);
        } else {
            status = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                          RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
        }
        // The process has already fixed its COM security, as on a second Open. It cannot be set
        // again, so the existing settings are used.
        if (status == RPC_E_TOO_LATE) return instrumentOk;
        return FAILED(status) ? instrumentFailed : result;
    }

    // Runs a WQL query and hands every object to the visitor. A failing
    // enumeration step ends the loop as a failure instead of repeating it.
    uint32_t Query(const std::string& wql, const std::function<void(IWbemClassObject*)>& visit)
    {
        failure.clear();
        // A null pointer means that Open has not succeeded or that Close has run.
        if (!services) return instrumentMissing;
        IEnumWbemClassObject* objects = nullptr;
        const TComText language("WQL");
        const TComText text(wql);
        // The call returns before the query has finished, so an error in the query may only show
        // up in Next below. Forward-only means the objects can be walked once.
        const HRESULT started = services->ExecQuery(
            language, text, WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr, &objects);
        if (FAILED(started)) {
            failure = CallFailure("the query \"" + wql + "\"", started);
            return instrumentFailed;
        }
        uint32_t result = instrumentOk;
        for (;;) {
            IWbemClassObject* object = nullptr;
            ULONG count = 0;
            const HRESULT step = objects->Next(WBEM_INFINITE, 1, &object, &count);
            if (FAILED(step)) {
                failure = CallFailure("the answer to \"" + wql + "\"", step);
                result = instrumentFailed;
            }
            // The normal end is a success code with a count of 0, so result stays instrumentOk,
            // also for a query that matches nothing.
            if (FAILED(step) || count == 0 || !object) break;
            visit(object);
            ReleaseInterface(object);
        }
        ReleaseInterface(objects);
        return result;
    }

    // Fills in the method's input object, runs it and decodes the uValue bytes. No root key is
    // given, so the method's default, HKEY_LOCAL_MACHINE, applies.
    static uint32_t CallGetBinaryValue(IWbemServices* registry, const std::string& valueName, std::string& text)
    {
        IWbemClassObject* registryClass = nullptr;
        IWbemClassObject* signature = nullptr;
        IWbemClassObject* input = nullptr;
        IWbemClassObject* output = nullptr;
        const TComText className("StdRegProv");
        const TComText methodName("GetBinaryValue");
        uint32_t result = instrumentFailed;
        VARIANT subKey;
        VARIANT value;
        VariantInit(&subKey);
        VariantInit(&value);
        subKey.vt = VT_BSTR;
        subKey.bstrVal = SysAllocString(L"SYSTEM\\MountedDevices");
        value.vt = VT_BSTR;
        value.bstrVal = NewComString(valueName);
        // Each step needs the pointer made by the one before, and && stops at the first failure.
        // GetMethod can succeed without an input signature, hence the extra null test.
        if (SUCCEEDED(registry->GetObject(className, 0, nullptr, &registryClass, nullptr)) &&
            SUCCEEDED(registryClass->GetMethod(methodName, 0, &signature, nullptr)) && signature &&
            SUCCEEDED(signature->SpawnInstance(0, &input)) && SUCCEEDED(input->Put(L"sSubKeyName", 0, &subKey, 0)) &&
            SUCCEEDED(input->Put(L"sValueName", 0, &value, 0)) &&
            SUCCEEDED(registry->ExecMethod(className, methodName, 0, nullptr, input, &output, nullptr))) {
            std::string bytes;
            // A registry value that does not exist leaves uValue null, AsBytes then returns false
            // and the result stays instrumentFailed.
            if (TPropertyValue(output, L"uValue").AsBytes(bytes)) result = DeviceText(bytes, text);
        }
        // Runs on success and failure alike: the variants were initialised and the pointers
        // started as null, so unfinished steps are skipped. VariantClear also frees the two
        // strings allocated above.
        VariantClear(&subKey);
        VariantClear(&value);
        ReleaseInterface(output);
        ReleaseInterface(input);
        ReleaseInterface(signature);
        ReleaseInterface(registryClass);
        return result;
    }

    // The value's bytes are UTF-16 text, ending early at a zero character.
    static uint32_t DeviceText(const std::string& bytes, std::string& text)
    {
        std::wstring wide;
        // Steps by whole pairs, so an odd last byte is ignored. The bytes 41 00 42 00 00 00 give
        // "AB", and an empty value gives empty text with success.
        for (size_t index = 0; index + 1 < bytes.size(); index += 2) {
            // The low byte comes first. Without the unsigned casts a byte of 0x80 or more would be
            // sign-extended and spoil the high half.
            const wchar_t character = static_cast<wchar_t>(static_cast<unsigned char>(bytes[index]) |
                                                           static_cast<unsigned char>(bytes[index + 1]) << 8);
            if (character == 0) break;
            wide.push_back(character);
        }
        return ToNarrowText(wide.c_str(), wide.size(), text) ? instrumentOk : instrumentFailed;
    }

    IWbemServices* services = nullptr;
    IWbemLocator* locator = nullptr;
    // True only between a successful Open and the next Close.
    bool comStarted = false;
    std::string messages; // what a failed Open has to say, as the lines to print
    std::string failure;  // which call of the last question failed
};

} // namespace

// TARVIK_INSTRUMENTATION names a description file whose records answer the
// questions it describes, WMI the rest: a test's machine, under wine too.
std::unique_ptr<TInstrumentation> CreateSystemInstrumentation()
{
    // An empty variable counts as unset.
    const char* description = getenv("TARVIK_INSTRUMENTATION");
    if (description && *description)
        return std::make_unique<TDescribedInstrumentation>(description, std::make_unique<TWmiInstrumentation>());
    return std::make_unique<TWmiInstrumentation>();
}
#endif

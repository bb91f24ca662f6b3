// COM and WMI calls of the Windows IPMI library. The driver publishes one
// instance of its IPMI class in root\WMI; every request is one call of its
// RequestResponse method, whose parameters WmiIpmiMessages builds and reads.
#include "TComWmiIpmiChannel.h"

#include <oleauto.h>

#include "DriverNote.h"

namespace {

const char* const NoteVariable = "TARVIK_SYSDRV_DEBUG";
const char* const LibraryName = "sysdrv-win32";

const wchar_t* const DriverNamespace = L"ROOT\\WMI";
const wchar_t* const DriverClass = L"Microsoft_IPMI";
const wchar_t* const DriverQuery = L"SELECT * FROM Microsoft_IPMI";
const wchar_t* const RequestMethod = L"RequestResponse";
constexpr long QueryTimeoutMs = 5000;

// A BSTR for the length of one call.
class TBstr {
public:
    explicit TBstr(const wchar_t* text) : value(SysAllocString(text)) {}
    ~TBstr() { SysFreeString(value); }
    TBstr(const TBstr&) = delete;
    TBstr& operator=(const TBstr&) = delete;
    operator BSTR() const { return value; }

private:
    BSTR value;
};

template <typename T>
void Release(T*& object)
{
    if (object) object->Release();
    object = nullptr;
}

bool PutByte(IWbemClassObject* parameters, const wchar_t* name, uint8_t byte)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_UI1;
    value.bVal = byte;
    return SUCCEEDED(parameters->Put(name, 0, &value, 0));
}

bool PutBytes(IWbemClassObject* parameters, const wchar_t* name, const std::vector<uint8_t>& bytes)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    if (array == nullptr) return false;
    void* data = nullptr;
    if (!bytes.empty() && SUCCEEDED(SafeArrayAccessData(array, &data))) {
        memcpy(data, bytes.data(), bytes.size());
        SafeArrayUnaccessData(array);
    }
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_UI1;
    value.parray = array;
    const bool put = SUCCEEDED(parameters->Put(name, 0, &value, 0));
    VariantClear(&value);
    return put;
}

// A numeric out-parameter, whatever integer variant type it came as.
bool GetNumber(IWbemClassObject* parameters, const wchar_t* name, uint32_t& number)
{
    VARIANT value;
    VariantInit(&value);
    if (FAILED(parameters->Get(name, 0, &value, nullptr, nullptr))) return false;
    const bool converted =
        value.vt != VT_NULL && value.vt != VT_EMPTY && SUCCEEDED(VariantChangeType(&value, &value, 0, VT_UI4));
    if (converted) number = value.ulVal;
    VariantClear(&value);
    return converted;
}

bool GetBytes(IWbemClassObject* parameters, const wchar_t* name, std::vector<uint8_t>& bytes)
{
    VARIANT value;
    VariantInit(&value);
    if (FAILED(parameters->Get(name, 0, &value, nullptr, nullptr))) return false;
    bool read = false;
    if (value.vt == (VT_ARRAY | VT_UI1) && value.parray != nullptr) {
        LONG low = 0;
        LONG high = -1;
        SafeArrayGetLBound(value.parray, 1, &low);
        SafeArrayGetUBound(value.parray, 1, &high);
        void* data = nullptr;
        if (high >= low && SUCCEEDED(SafeArrayAccessData(value.parray, &data))) {
            const uint8_t* first = static_cast<const uint8_t*>(data);
            bytes.assign(first, first + (high - low + 1));
            SafeArrayUnaccessData(value.parray);
        }
        read = true;
    }
    VariantClear(&value);
    return read;
}

} // namespace

TComWmiIpmiChannel::~TComWmiIpmiChannel()
{
    Disconnect();
}

bool TComWmiIpmiChannel::Connect()
{
    const HRESULT initialised = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // Another mode already chosen by the program is fine: COM is usable.
    if (FAILED(initialised) && initialised != RPC_E_CHANGED_MODE) return Refuse("CoInitializeEx", initialised);
    comInitialised = SUCCEEDED(initialised);
    // Fails harmlessly (RPC_E_TOO_LATE) when the process has set it already.
    CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                         EOAC_NONE, nullptr);
    IWbemLocator* locator = nullptr;
    HRESULT step = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                    reinterpret_cast<void**>(&locator));
    if (FAILED(step)) return Refuse("creating the WMI locator", step);
    TBstr root(DriverNamespace);
    step = locator->ConnectServer(root, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services);
    Release(locator);
    if (FAILED(step)) return Refuse("connecting to ROOT\\WMI", step);
    step = CoSetProxyBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                             RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    if (FAILED(step)) return Refuse("CoSetProxyBlanket", step);
    if (!FindDriverInstance())
        return Refuse("finding the Microsoft_IPMI instance and its RequestResponse method", S_FALSE);
    return true;
}

bool TComWmiIpmiChannel::Refuse(const char* step, HRESULT result)
{
    DriverNote(NoteVariable, LibraryName, "RawOpen: %s failed (0x%08lX)", step, static_cast<unsigned long>(result));
    Disconnect();
    return false;
}

bool TComWmiIpmiChannel::FindDriverInstance()
{
    TBstr language(L"WQL");
    TBstr query(DriverQuery);
    IEnumWbemClassObject* instances = nullptr;
    if (FAILED(services->ExecQuery(language, query, WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                   &instances)))
        return false;
    IWbemClassObject* instance = nullptr;
    ULONG found = 0;
    const HRESULT next = instances->Next(QueryTimeoutMs, 1, &instance, &found);
    Release(instances);
    if (next != WBEM_S_NO_ERROR || found != 1) return false;
    VARIANT path;
    VariantInit(&path);
    if (SUCCEEDED(instance->Get(L"__RELPATH", 0, &path, nullptr, nullptr)) && path.vt == VT_BSTR)
        instancePath = SysAllocString(path.bstrVal);
    VariantClear(&path);
    Release(instance);

    TBstr className(DriverClass);
    IWbemClassObject* driverClass = nullptr;
    if (instancePath == nullptr || FAILED(services->GetObject(className, 0, nullptr, &driverClass, nullptr)))
        return false;
    const HRESULT method = driverClass->GetMethod(RequestMethod, 0, &inParameterClass, nullptr);
    Release(driverClass);
    return SUCCEEDED(method) && inParameterClass != nullptr;
}

bool TComWmiIpmiChannel::FillInParameters(const TWmiIpmiRequest& request, IWbemClassObject* parameters)
{
    VARIANT length;
    VariantInit(&length);
    length.vt = VT_I4; // how WMI carries a uint32
    length.lVal = static_cast<LONG>(request.requestData.size());
    return PutByte(parameters, L"Command", request.command) && PutByte(parameters, L"Lun", request.lun) &&
           PutByte(parameters, L"NetworkFunction", request.networkFunction) &&
           PutByte(parameters, L"ResponderAddress", request.responderAddress) &&
           SUCCEEDED(parameters->Put(L"RequestDataLength", 0, &length, 0)) &&
           PutBytes(parameters, L"RequestData", request.requestData);
}

bool TComWmiIpmiChannel::Invoke(const TWmiIpmiRequest& request, TWmiIpmiAnswer& answer)
{
    failedFate = wmiCallNotMade;
    if (services == nullptr || inParameterClass == nullptr) return false;
    IWbemClassObject* parameters = nullptr;
    if (FAILED(inParameterClass->SpawnInstance(0, &parameters))) return false;
    IWbemClassObject* results = nullptr;
    TBstr method(RequestMethod);
    bool called = FillInParameters(request, parameters);
    if (called) {
        const HRESULT executed = services->ExecMethod(instancePath, method, 0, nullptr, parameters, &results, nullptr);
        if (FAILED(executed)) failedFate = FateOfFailedCall(static_cast<uint32_t>(executed));
        // Ran, but nothing came back: the driver had the request.
        else if (results == nullptr) failedFate = wmiCallMayHaveReached;
        called = SUCCEEDED(executed) && results != nullptr;
    }
    Release(parameters);
    if (!called) return false;
    uint32_t number = 0;
    answer.hasCompletionCode = GetNumber(results, L"CompletionCode", number);
    answer.completionCode = static_cast<uint8_t>(number);
    answer.hasResponseDataSize = GetNumber(results, L"ResponseDataSize", answer.responseDataSize);
    (void)GetBytes(results, L"ResponseData", answer.responseData);
    Release(results);
    return true;
}

void TComWmiIpmiChannel::Disconnect()
{
    Release(inParameterClass);
    Release(services);
    SysFreeString(instancePath);
    instancePath = nullptr;
    if (comInitialised) CoUninitialize();
    comInitialised = false;
}

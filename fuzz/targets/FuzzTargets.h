// The bodies of the fuzz targets, one function each, so that the libFuzzer
// entry points and the replay tests of the normal build call the same code.
// Each returns 0; a broken invariant ends the process (FuzzRequire).
#pragma once
#include <cstddef>
#include <cstdint>

// The configuration file reader and the settings dump over a file made of
// the input, with secrets placed into it.
int FuzzConfigFile(const uint8_t* data, size_t size);
// The whole main flow over an argument vector (and a tarvik.cfg) made of
// the input, in a private folder and without transport libraries.
int FuzzMainFlow(const uint8_t* data, size_t size);
// The URI setter, the address validator, the file name check and the mask.
int FuzzRemoteUri(const uint8_t* data, size_t size);
// The header parser and the whole validation of an image file made of the
// input, behind a scripted BMC that answers the board type.
int FuzzImageValidation(const uint8_t* data, size_t size);
// The commands over a transport that answers with any completion code,
// response length (beyond 256 too) and response bytes.
int FuzzTransportResponse(const uint8_t* data, size_t size);

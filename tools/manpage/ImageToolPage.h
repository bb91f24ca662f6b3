// The manual page tarvikimg(1), written from the image tool's option table.
#pragma once

void PrintImageToolPage(const char* date, const char* version);

// MinGW's libraries lack the ids of UI Automation; after initguid.h its header defines them.

#include <windows.h>
#include <initguid.h>

#include <ole2.h>
#include <uiautomationclient.h>

/*
 * Sends failure texts through a replaceable function pointer, which starts out as the real
 * MessageBoxA.
 */
#include "ui/failure_box.h"

FailureBoxServices RealFailureBoxServices()
{
    FailureBoxServices services;
    services.messageBox = &::MessageBoxA;
    return services;
}

FailureBoxServices FailureBoxCalls = RealFailureBoxServices();

void ShowFailureBox(const char *text)
{
    FailureBoxCalls.messageBox(nullptr, text, text, MB_OK);
}

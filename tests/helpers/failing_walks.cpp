// The program itself, except that every process walk after the first fails
// with error 5, as if access were denied: its failure box opens at the first
// tick, a second after start.
#include "app/startup.h"
#include "process/process_services.h"

namespace {

int walksStarted = 0;

BOOL WINAPI FirstWalkOnly(HANDLE snapshot, PROCESSENTRY32 *record)
{
    if (walksStarted++ == 0)
        return Process32First(snapshot, record);
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand)
{
    ProcessServiceCalls.process32First = FirstWalkOnly;
    return RunProgram(instance, showCommand);
}

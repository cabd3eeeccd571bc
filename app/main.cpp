/*
 * Windows entry point: RunProgram does the work and supplies the exit code.
 */
#include "app/startup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand)
{
    return RunProgram(instance, showCommand);
}

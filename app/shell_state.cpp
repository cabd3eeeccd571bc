/*
 * Defines the single shared record behind the header's extern declaration.
 */
#include "app/shell_state.h"

ShellStateRecord ShellState = {};

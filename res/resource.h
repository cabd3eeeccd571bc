/*
 * Gives the processes page's dialog resource the number that identifies it.
 */
#pragma once

#define IDD_PROCESSES_PAGE 101

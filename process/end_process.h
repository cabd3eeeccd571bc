#pragma once

// Ends the process of the first selected row, then refreshes after a pause.
void EndSelectedProcess();

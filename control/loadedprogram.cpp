/*
 * Forwards program resets and restart values to the driver; clearing the count sends nothing
 * itself.
 */
#include "control/loadedprogram.h"

#include "common/langstr.h"
#include "control/globals.h"
#include "driver/drv.h"

void ResetDriverProgram() { DrvResetProgram(); }

void ClearPiecesDone() { g_piecesDone = 0; }

void SendRestartValues() { DrvSendRestartValues(g_piecesDone, g_language, g_programSize, g_currentLine); }

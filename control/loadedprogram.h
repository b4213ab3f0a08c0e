#pragma once
// What the motion driver is told when the loaded program changes.

// The driver forgets the program it knew: a new one is loaded or none is.
void ResetDriverProgram();

// The operator clears the count of finished pieces (the monitor passes the
// count on with the restart values).
void ClearPiecesDone();

// The restart values as they stand: the pieces done, the language, the
// program's size and its current line.
void SendRestartValues();

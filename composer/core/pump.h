#pragma once
// Dispatching the events that wait in the user-interface thread's queue.

// Dispatches every waiting event, user input included, and returns when the queue is
// empty. Returns 1.
int PumpMessages();

// The same, with mouse and key input held back for later.
int PumpMessagesExceptInput();

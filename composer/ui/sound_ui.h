#pragma once
// Shows the sound engine's warnings on the user-interface thread, in the framework's
// message box with the warning icon, without making the sound threads wait.
void InstallSoundWarnings();

// Placeholder until the windows exist.
#include "forms.h"
void CreateAllForms() {}

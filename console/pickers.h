// The list pickers the menu opens on its rows 1, 2, 7 and 8. Each is modal,
// puts back the screen it covered and leaves everything as it was on Esc.
#pragma once

namespace console {

int Send();          // 0 on Enter (ii set), -1 on Esc
int Type();          // 0 on Enter (hh set), -1 on Esc
int TypeGENERE();    // 0 on Enter (buf row 5 set unless the entry is empty), -1 on Esc
int TypeCOMPUTER();  // the row index on Enter (buf row 6 set to its code), -1 on Esc

}  // namespace console

// Resource ids of the client controls.
#pragma once
#define IDB_CHECKLIST_BOXES 190

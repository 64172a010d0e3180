/*
 * Gives the single TEditWait that every caller shares, made on first use.
 */
#include "editor/api/uBusyCursor.h"

TEditWait& TEditWait::Instance()
{
    static TEditWait Wait;
    return Wait;
}

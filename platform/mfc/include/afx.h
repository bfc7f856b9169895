// Core of the layer without windows: objects, strings, collections, locks.
#pragma once
#include "afxobj.h"
#include "afxstr.h"
#include "afxtempl.h"
#include "afxcoll.h"
#include "afxmt.h"
#include "afxtime.h"
#include "afxfile.h"

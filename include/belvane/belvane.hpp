#pragma once
// The one header a host includes: CForms and the editing modes, the record
// set the host passes to the editors, the catalogue a host points the
// editors at, the field key a deployment may set, the runtime seam (the
// headless runtime and the simulated user that plays scripted sessions; a
// desktop host installs the Qt runtime), the quote
// store a host may keep its quotes in, the rules of what a quote's header
// may hold (for a host that makes quotes and changes their rates and
// markups), and the edit session around an editor call on one of its
// quotes.

#include "catalogue/catalogue.hpp"
#include "cipher/field.hpp"
#include "data/recordset.hpp"
#include "data/value.hpp"
#include "entry/cforms.hpp"
#include "forms/controls.hpp"
#include "forms/form.hpp"
#include "forms/keys.hpp"
#include "forms/runtime.hpp"
#include "forms/simulated_user.hpp"
#include "quotes/edit_session.hpp"
#include "quotes/header_rules.hpp"
#include "quotes/quote_store.hpp"
#include "text/error.hpp"

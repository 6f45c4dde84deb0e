#pragma once
// View or edit: how a host opens an editor (CForms' ShowLabourForm and
// ShowPartsForm) and how the editor then behaves.

#pragma GCC visibility push(default)

namespace belvane {

enum EQuoteEditMode : long { eView = 0, eEdit = 1 };

} // namespace belvane

#pragma GCC visibility pop

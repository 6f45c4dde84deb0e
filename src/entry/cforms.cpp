/*
 * Forwards host calls to the labour and parts editors, which are kept once per thread. A Show call
 * first resets the discard state through editor::ForgetDiscarding, then passes every argument
 * unchanged to the editor's SetQuoteNo, which runs the modal session; the return value carries no
 * status. A Save call reaches the editor only while the matching loaded flag in host state is set.
 * The two queries read what the last session on the calling thread left behind.
 */
#include "entry/cforms.hpp"

#include "editor/modal_session.hpp"
#include "host/component_state.hpp"
#include "labour/frm_labour.hpp"
#include "parts/frm_parts.hpp"

namespace belvane {

long CForms::ShowLabourForm(data::RecordsetPtr& prsLab, std::string& psSchedType,
                            const std::string& psQuoteNo, const std::string& psSubQuoteNo,
                            const std::string& psMake, const std::string& psModelID,
                            const std::string& psBodyID, const std::string& psSchedID,
                            const std::string& psMTAID, const std::string& psThirdID,
                            double pdRRRate, double pdRARate, double pdPTRate, bool pbDefaultSched,
                            bool pbInsurerChanged, EQuoteEditMode peMode) {
  // Reset before each session, so that EditsDiscarded afterwards speaks of this session and not an
  // earlier one.
  editor::ForgetDiscarding();
  labour::LabourForm().SetQuoteNo(prsLab, psSchedType, psQuoteNo, psSubQuoteNo, psMake, psModelID,
                                  psBodyID, psSchedID, psMTAID, psThirdID, pdRRRate, pdRARate,
                                  pdPTRate, pbDefaultSched, pbInsurerChanged, peMode);
  return 0;
}

long CForms::SaveLabourChanges() {
  // The flag is tested before LabourForm() is reached, so a save outside a session neither creates
  // nor touches the editor.
  if (host::gbLabourFormLoaded) labour::LabourForm().SaveChanges();
  return 0;
}

data::Value CForms::ShowPartsForm(data::RecordsetPtr& prsParts, const std::string& psQtnNo,
                                  const std::string& psSubQuoteNo, const std::string& psMake,
                                  const std::string& psModelID, const std::string& psBodyID,
                                  double pdNewMarkup, double pdUsedMarkup, double pdRecoreMarkup,
                                  double pdAfterMarketMarkup, double pdOldNewMarkup,
                                  double pdOldUsedMarkup, double pdOldRecoreMarkup,
                                  double pdOldAfterMarketMarkup, EQuoteEditMode peMode) {
  editor::ForgetDiscarding();
  parts::PartsForm().SetQuoteNo(prsParts, psQtnNo, psSubQuoteNo, psMake, psModelID, psBodyID,
                                pdNewMarkup, pdUsedMarkup, pdRecoreMarkup, pdAfterMarketMarkup,
                                pdOldNewMarkup, pdOldUsedMarkup, pdOldRecoreMarkup,
                                pdOldAfterMarketMarkup, peMode);
  return data::Value();
}

long CForms::SavePartsChanges() {
  if (host::gbPartsFormLoaded) parts::PartsForm().SaveChanges();
  return 0;
}

std::vector<editor::PartRepricing> CForms::PartsRepriced() const {
  // Reads the same per-thread parts editor that ShowPartsForm used.
  return parts::PartsForm().Repriced();
}

bool CForms::EditsDiscarded() const { return editor::EditsDiscarded(); }

} // namespace belvane

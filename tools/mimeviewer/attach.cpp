/*
 * attach.cpp -- opening and saving attachments.
 */
#include "attach.h"

#include <commdlg.h>
#include <shlobj.h>

#include <algorithm>

#include "names.h"
#include "neveropen.h"
#include "platform.h"
#include "hooks.h"
#include "text.h"

namespace viewer {

namespace {

std::wstring describe(const mv::Label &label) {
  return L"attachment " + std::to_wstring(label.number);
}

/* Saves label at path (UTF-8), replacing what is there when replace.  The
 * problem for the user, "" when saved. */
std::wstring saveTo(Document &document, const mv::Label &label, const std::string &path,
                    bool replace, bool *saved, mv::SaveOutcome *result = nullptr) {
  mv::SaveOutcome outcome =
      document.workspace().save(document.session(), label, path, replace, false);
  // The outcome is handed out whatever the result, because openAttachment needs more than success
  // or failure: it reads beginName from it for its second check.
  if (result != nullptr) *result = outcome;
  *saved = outcome.result == mv::SaveResult::Saved;
  // Only a completed save records a size, so savedSize goes on giving -1 for an attachment whose
  // save failed.
  if (*saved) document.noteSize(label.id, static_cast<int64_t>(outcome.bytes));
  switch (outcome.result) {
  case mv::SaveResult::Saved:
    return L"";
  // Arises when replace is false, as in Save all; the file in the way is named so that the user
  // can find it.
  case mv::SaveResult::Exists:
    return wide(path) + L" exists";
  case mv::SaveResult::Failed:
    return L"cannot save " + describe(label) + L" as " + wide(path) + L": " +
           wide(outcome.error);
  // NoFile leaves the switch for the return below, which asks the workspace for the reason, as the
  // outcome's own error is used for Failed.
  case mv::SaveResult::NoFile:
    break;
  }
  return L"the reader did not deliver " + describe(label) + L": " +
         wide(document.workspace().whyNoFile());
}

/* What is never opened is offered for saving instead, with the reason. */
std::wstring refuse(HWND owner, Document &document, uint32_t id, const std::string &name,
                    const mv::Refusal &refusal) {
  std::wstring why = wide(mv::visibleName(name)) + L" is not opened: " + wide(refusal.reason);
  int answer = messageBox(owner,
                          why + L".\n\nThe viewer never opens what could run or install "
                                L"programs.\n\nSave it as a file instead?",
                          MB_YESNO | MB_ICONWARNING, IDNO);
  // The save starts again from the id, and its status line takes the place of the refusal. If the
  // user then cancels the file dialog, the status is empty.
  if (answer == IDYES) return saveAttachmentAs(owner, document, id);
  return why;
}

} // namespace

// Works in two rounds. The names are checked before anything is written; then a copy is saved into
// the document's private directory and checked again with its content. Only a copy that passes
// both is registered, renamed if needed, marked and given to the shell. Problems come back as the
// status text.
std::wstring openAttachment(HWND owner, Document &document, uint32_t id) {
  const mv::Label *label = document.labelFor(id);
  if (label == nullptr) return L"no attachment has this label";
  /* The copy has the name Save as offers and Save all writes: the
   * label's, bettered by the part's header block, or, when neither gives
   * one, a uuencoded "begin" line's read while decoding. */
  const mv::FoundName &found = document.foundNames(*label);
  std::string name = mv::safeName(*label, found);
  mv::Refusal refusal = mv::refusalForAttachment(*label, found);
  // A refusal on the names alone ends here, before a directory or a copy has been made.
  if (refusal.hazard != mv::Hazard::None) return refuse(owner, document, id, name, refusal);
  std::string reason;
  // This closes the workspace, so it has to come before saveTo, which uses the workspace to
  // deliver the file.
  std::string dir = document.copiesDirectory(&reason);
  if (dir.empty()) {
    std::wstring text = L"Cannot make a folder for the copy: " + wide(reason);
    messageBox(owner, text, MB_OK | MB_ICONERROR, IDOK);
    return text;
  }
  std::string path = mv::joinPath(dir, name);
  bool saved = false;
  mv::SaveOutcome outcome;
  // Replacing is right here: opening the same attachment twice leads to the same path in the
  // private directory, and the second click must not fail with "exists".
  std::wstring problem = saveTo(document, *label, path, true, &saved, &outcome);
  if (!saved) {
    messageBox(owner, L"Cannot open " + describe(*label) + L":\n" + problem,
               MB_OK | MB_ICONERROR, IDOK);
    return problem;
  }
  /* What the copy holds, and the name a "begin" line gives it. */
  std::string begin = mv::nameCandidate(*label).empty() ? mv::safeCandidate(outcome.beginName) : "";
  // The same check with two more facts, the saved file's path and the name from its "begin" line,
  // so it can refuse what the first round let through.
  refusal = mv::refusalForAttachment(*label, found, path, outcome.beginName);
  if (refusal.hazard != mv::Hazard::None) {
    // The copy is not yet in the document's list, so it is removed here, before the question is
    // put to the user.
    mv::removeFile(path);
    return refuse(owner, document, id, begin.empty() ? name : begin, refusal);
  }
  // Registered before the rename is tried, so the destructor removes the copy even when it keeps
  // its first name.
  document.keepCopy(path);
  // begin is non-empty only when the label offers no name of its own, so a name shown in the
  // message is never replaced by one found while decoding.
  if (!begin.empty() && begin != name) {
    std::string renamed = mv::joinPath(dir, begin);
    std::string unused;
    // A failed rename is no error: path and name keep their values, and the copy is opened under
    // its first name.
    if (mv::placeFile(path, renamed, true, &unused) == mv::PlaceResult::Placed) {
      document.keepCopy(renamed);
      path = renamed;
      name = begin;
    }
  }
  /* Marked as the browsers mark a download, then handed over. */
  mv::markAsDownloaded(path);
  std::wstring error;
  if (!shellOpen(owner, wide(path), &error)) {
    messageBox(owner, L"Cannot open " + wide(name) + L": " + error, MB_OK | MB_ICONERROR, IDOK);
    return error;
  }
  return L"opened " + wide(name);
}

// Nothing is opened here, which is why refuse can lead to it. An empty result means that no file
// was chosen.
std::wstring saveAttachmentAs(HWND owner, Document &document, uint32_t id) {
  const mv::Label *label = document.labelFor(id);
  if (label == nullptr) return L"no attachment has this label";
  std::wstring proposed = wide(document.attachmentName(*label));
  std::wstring file = proposed;
  // The dialog writes its answer over the proposed name, so the buffer needs room for a long path.
  // A name of 10 units gets 32768, and the added zeros also end the proposed text.
  file.resize(std::max<size_t>(file.size() + 1, 32768), L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = L"All files\0*.*\0";
  dialog.lpstrFile = &file[0];
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrTitle = L"Save attachment as";
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN | OFN_EXPLORER;
  if (hooks().chooseFile != nullptr)
    file = hooks().chooseFile(proposed);
  else if (GetSaveFileNameW(&dialog))
    file.resize(wcslen(file.c_str()));
  else
    file.clear();
  // Cancelling is not a failure, so no message box is shown.
  if (file.empty()) return L"";
  bool saved = false;
  /* The dialog asked before replacing a file. */
  std::wstring problem = saveTo(document, *label, utf8(file), true, &saved);
  if (!saved) {
    messageBox(owner, problem, MB_OK | MB_ICONERROR, IDOK);
    return problem;
  }
  return L"saved " + describe(*label) + L" as " + file;
}

std::wstring saveAllAttachments(HWND owner, Document &document) {
  /* The caller has converted the whole message: every label is known. */
  const std::vector<mv::Label> &labels = document.labels();
  if (labels.empty()) return L"the message has no attachments";
  std::string dir;
  if (hooks().chooseFolder != nullptr) {
    dir = utf8(hooks().chooseFolder());
    if (dir.empty()) return L"";
  } else {
    BROWSEINFOW browse{};
    browse.hwndOwner = owner;
    browse.lpszTitle = L"Save all attachments into this folder";
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    // The returned item list belongs to the caller. It is freed right after the path is read from
    // it and before ok is tested, so both outcomes release it.
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
    if (chosen == nullptr) return L"";
    std::wstring folder(32768, L'\0');
    bool ok = SHGetPathFromIDListEx(chosen, &folder[0], static_cast<DWORD>(folder.size()), 0);
    CoTaskMemFree(chosen);
    // An item can be chosen that has no file system path.
    if (!ok) return L"that folder cannot be saved into";
    folder.resize(wcslen(folder.c_str()));
    dir = utf8(folder);
  }
  mv::Workspace &workspace = document.workspace();
  mv::FoundNames found;
  // Looking up the names may call on the reader for each label. Only labels with some name found
  // get an entry, keyed by hotspot id, and planSaves works from these.
  for (const mv::Label &label : labels) {
    const mv::FoundName &names = document.foundNames(label);
    if (!names.header.empty() || !names.begin.empty()) found[label.id] = names;
  }
  std::vector<mv::PlannedSave> plan = mv::planSaves(labels, found);
  /* Nothing is replaced: a file in the way keeps its name and is reported. */
  int saved = 0;
  std::wstring problems;
  // A failed save does not end the loop; its text is collected and the next attachment is tried.
  for (const mv::PlannedSave &save : plan) {
    bool ok = false;
    std::wstring problem =
        saveTo(document, *save.label, mv::joinPath(dir, save.name), false, &ok);
    if (ok)
      ++saved;
    else
      problems += problem + L"\n";
  }
  workspace.close();
  // The total is the number of planned saves: with three planned and one file in the way, it reads
  // "saved 2 of 3".
  std::wstring status = L"saved " + std::to_wstring(saved) + L" of " +
                        std::to_wstring(plan.size()) + L" attachments in " + wide(dir);
  // All problems go into one box at the end rather than one box for each file.
  if (!problems.empty()) messageBox(owner, status + L":\n" + problems, MB_OK | MB_ICONWARNING, IDOK);
  return status;
}

} // namespace viewer

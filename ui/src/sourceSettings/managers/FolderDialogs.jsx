import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import ConfirmDialog from '../../kit/ConfirmDialog.jsx';

function NameDialog({ title, prompt, initial, placeholder, buttonLabel, onSubmit, onClose }) {
  const { t } = useTranslation('settings');
  const [name, setName] = useState(initial);
  const usable = name.trim() !== '' && name.trim() !== initial;
  const submit = () => {
    if (usable) onSubmit(name.trim());
  };
  return (
    <div className="modal-backdrop confirm-backdrop" role="presentation" onMouseDown={onClose}>
      <div className="modal confirm-dialog" role="dialog" aria-modal="true" aria-label={title} onMouseDown={(event) => event.stopPropagation()}>
        <h2>{title}</h2>
        <p className="confirm-message">{prompt}</p>
        <input
          type="text"
          className="manager-search"
          value={name}
          placeholder={placeholder}
          aria-label={title}
          onChange={(event) => setName(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') submit();
            if (event.key === 'Escape') onClose();
          }}
        />
        <div className="confirm-buttons">
          <button type="button" className="btn-secondary" onClick={onClose}>{t('common:cancel')}</button>
          <button type="button" className="btn-primary" disabled={!usable} onClick={submit}>{buttonLabel}</button>
        </div>
      </div>
    </div>
  );
}

/** Creating, renaming and deleting a folder; each is written at once. `onCancel` (else `onClose`) hears a dialog left unused. */
export default function FolderDialogs({ dialog, ownerId, ownerName, access, onCreated, onClose, onCancel = onClose }) {
  const { t } = useTranslation('settings');
  const { t: tc } = useTranslation('common');
  const done = (work) => async (...args) => {
    await work(...args);
    onClose();
  };
  if (dialog.kind === 'create') {
    return (
      <NameDialog
        title={t('categoryManager.createNewFolder')}
        prompt={`${t('categoryManager.enterFolderNamePre')}${ownerName}${t('categoryManager.enterFolderNamePost')}`}
        initial=""
        placeholder={t('categoryManager.folderNamePlaceholder')}
        buttonLabel={t('categoryManager.createFolder')}
        onSubmit={done(async (name) => onCreated?.(await access.createCategoryFolder(ownerId, name), name))}
        onClose={onCancel}
      />
    );
  }
  if (dialog.kind === 'rename') {
    return (
      <NameDialog
        title={t('categoryManager.renameFolderTitle')}
        prompt={`${t('categoryManager.enterNewFolderNamePre')}${dialog.folder.name}${t('categoryManager.enterNewFolderNamePost')}`}
        initial={dialog.folder.name}
        buttonLabel={t('categoryManager.saveName')}
        onSubmit={done((name) => access.renameCategoryFolder(dialog.folder.folder_id, name))}
        onClose={onCancel}
      />
    );
  }
  return (
    <ConfirmDialog
      title={t('categoryManager.deleteFolderTitle')}
      message={(
        <>
          {t('categoryManager.deleteFolderConfirmPre')}&ldquo;{dialog.folder.name}&rdquo;{t('categoryManager.deleteFolderConfirmPost')}
          <br />
          <span className="theme-hint">{t('categoryManager.deleteFolderSub')}</span>
        </>
      )}
      confirmLabel={tc('remove')}
      cancelLabel={tc('cancel')}
      onConfirm={done(() => access.deleteCategoryFolder(dialog.folder.folder_id))}
      onCancel={onCancel}
    />
  );
}

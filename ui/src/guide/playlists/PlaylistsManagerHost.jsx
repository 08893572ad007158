import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import MessageDialog from '../../kit/MessageDialog.jsx';
import { PlaylistEditor, exportPlaylistFile } from '../../playlists/index.js';
import CustomPlaylistsManager from './CustomPlaylistsManager.jsx';

/**
 * The custom playlists manager with what its rows open: the playlist editor
 * for a playlist or a source, and the export with its outcome.
 */
export default function PlaylistsManagerHost({ onClose }) {
  const { t } = useTranslation('playlist');
  const [editing, setEditing] = useState(null);
  const [notice, setNotice] = useState(null);
  const runExport = async (entry) => {
    const result = await exportPlaylistFile(entry.ownerId, entry.name);
    if (result.outcome === 'saved') setNotice({ tone: 'success', text: t('editor.exportDone') });
    if (result.outcome === 'failed') setNotice({ tone: 'error', text: t('editor.exportFailed', { error: result.error }) });
  };
  return (
    <>
      <CustomPlaylistsManager onClose={onClose} onEditContents={(entry) => setEditing({ id: entry.ownerId, name: entry.name })}
        onExport={runExport} />
      {editing && <PlaylistEditor playlistId={editing.id} name={editing.name} onClose={() => setEditing(null)} />}
      {notice && (
        <MessageDialog title={t('editor.exportTitle')} message={notice.text} tone={notice.tone} buttonLabel={t('editor.ok')}
          onClose={() => setNotice(null)} />
      )}
    </>
  );
}

import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { formatProgramTime, fromLocalInput, toLocalInput } from './programTimes.js';
import '../../kit/dialog.css';

function EditForm({ program, onCancel, onSave }) {
  const { t } = useTranslation('epg');
  const [draft, setDraft] = useState({
    title: program.title, subtitle: program.subtitle, description: program.description,
    start: toLocalInput(program.start), end: toLocalInput(program.end),
  });
  // The value is read while the event is handled: by the time an updater runs, React may have put the
  // controlled field back to its last rendered value.
  const set = (name) => (event) => {
    const { value } = event.target;
    setDraft((previous) => ({ ...previous, [name]: value }));
  };
  return (
    <form
      className="epg-program-edit"
      onSubmit={(event) => {
        event.preventDefault();
        onSave({ ...draft, start: fromLocalInput(draft.start), end: fromLocalInput(draft.end) });
      }}
    >
      <label><span>{t('editor.programs.title')}</span><input type="text" value={draft.title} onChange={set('title')} /></label>
      <label><span>{t('editor.programs.subtitleOptional')}</span><input type="text" value={draft.subtitle} onChange={set('subtitle')} /></label>
      <label><span>{t('editor.programs.descriptionOptional')}</span><textarea rows={2} value={draft.description} onChange={set('description')} /></label>
      <div className="epg-program-edit-times">
        <label><span>{t('editor.programs.start')}</span><input type="datetime-local" value={draft.start} onChange={set('start')} /></label>
        <label><span>{t('editor.programs.end')}</span><input type="datetime-local" value={draft.end} onChange={set('end')} /></label>
      </div>
      <div className="epg-program-edit-actions">
        <button type="button" onClick={onCancel}>{t('editor.cancel')}</button>
        <button type="submit" className="primary">{t('editor.programs.save')}</button>
      </div>
    </form>
  );
}

/** One programme of the Programs tab with its badges and actions. */
export default function EpgProgramRow({ program, airing, language, clockFormat, onSave, onDelete, onUndo }) {
  const { t } = useTranslation('epg');
  const [editing, setEditing] = useState(false);
  const classes = ['dialog-card', 'epg-program-row'];
  if (airing) classes.push('current');
  if (program.is_deleted) classes.push('hidden');
  if (program.is_custom) classes.push('custom');
  if (editing) classes.push('editing');
  const modified = program.has_override && !program.is_deleted && !program.is_custom;
  return (
    <div className={classes.join(' ')} data-program-id={program.id}>
      <div className="epg-program-main">
        <div className="epg-program-times">
          <span>{formatProgramTime(program.start, language, clockFormat)}</span>
          <span>→ {formatProgramTime(program.end, language, clockFormat)}</span>
        </div>
        <div className="epg-program-text">
          <div className="epg-program-title">{program.title || t('editor.programs.noTitle')}</div>
          {program.subtitle && <div className="epg-program-subtitle">{program.subtitle}</div>}
        </div>
        <div className="epg-program-badges">
          {airing && <span className="epg-badge live" title={t('editor.programs.currentlyAiring')}><i className="live-dot" />{t('editor.programs.live')}</span>}
          {modified && <span className="epg-badge modified">{t('editor.programs.modified')}</span>}
          {program.is_custom && <span className="epg-badge custom">{t('editor.programs.custom')}</span>}
          {program.is_deleted && <span className="epg-badge deleted">{t('editor.programs.deleted')}</span>}
        </div>
        <div className="epg-program-actions">
          {program.is_deleted
            ? <button type="button" onClick={() => onUndo(program)}>{t('editor.programs.undo')}</button>
            : (
              <>
                <button type="button" onClick={() => setEditing((value) => !value)}>{t('editor.programs.edit')}</button>
                <button type="button" className="danger" onClick={() => onDelete(program)}>{t('editor.programs.delete')}</button>
              </>
            )}
        </div>
      </div>
      {editing && (
        <EditForm
          program={program}
          onCancel={() => setEditing(false)}
          onSave={async (draft) => {
            if (await onSave(program, draft)) setEditing(false);
          }}
        />
      )}
    </div>
  );
}

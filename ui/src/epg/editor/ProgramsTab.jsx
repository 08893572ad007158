import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import EpgProgramRow from './EpgProgramRow.jsx';
import FeedPinBar from './FeedPinBar.jsx';
import { findAiringProgram, findJumpTarget, fromLocalInput, newCustomProgramId } from './programTimes.js';

export const FIRST_SCROLL_DELAY_MS = 60;
const EMPTY_DRAFT = { title: '', subtitle: '', description: '', start: '', end: '' };

const byStart = (a, b) => String(a.start ?? '').localeCompare(String(b.start ?? ''));

function AddProgramForm({ onAdd }) {
  const { t } = useTranslation('epg');
  const [draft, setDraft] = useState(EMPTY_DRAFT);
  // The value is read while the event is handled: by the time an updater runs, React may have put the
  // controlled field back to its last rendered value.
  const set = (name) => (event) => {
    const { value } = event.target;
    setDraft((previous) => ({ ...previous, [name]: value }));
  };
  const ready = draft.title.trim() && draft.start && draft.end;
  return (
    <form
      className="epg-editor-card epg-program-add"
      onSubmit={async (event) => {
        event.preventDefault();
        if (ready && (await onAdd(draft))) setDraft(EMPTY_DRAFT);
      }}
    >
      <h3>{t('editor.programs.add')}</h3>
      <label><span>{t('editor.programs.titleRequired')}</span><input type="text" value={draft.title} placeholder={t('editor.programs.titlePlaceholder')} onChange={set('title')} /></label>
      <label><span>{t('editor.programs.subtitle')}</span><input type="text" value={draft.subtitle} placeholder={t('editor.programs.subtitlePlaceholder')} onChange={set('subtitle')} /></label>
      <label><span>{t('editor.programs.description')}</span><textarea rows={2} value={draft.description} placeholder={t('editor.programs.descriptionPlaceholder')} onChange={set('description')} /></label>
      <div className="epg-program-edit-times">
        <label><span>{t('editor.programs.startRequired')}</span><input type="datetime-local" aria-label={t('editor.programs.startRequired')} value={draft.start} onChange={set('start')} /></label>
        <label><span>{t('editor.programs.endRequired')}</span><input type="datetime-local" aria-label={t('editor.programs.endRequired')} value={draft.end} onChange={set('end')} /></label>
      </div>
      <div className="epg-program-edit-actions">
        <button type="submit" className="primary" disabled={!ready}>{t('editor.programs.add')}</button>
      </div>
    </form>
  );
}

/** The open channel's programmes of ±3 days: edit, hide, restore and add, and its feed locks. */
export default function ProgramsTab({
  channel, channelName, store, now, language, clockFormat, pins, onCount,
}) {
  const { t } = useTranslation('epg');
  const [programs, setPrograms] = useState(null);
  const [adding, setAdding] = useState(false);
  const listRef = useRef(null);
  const streamId = channel.stream_id;

  useEffect(() => {
    let current = true;
    setPrograms(null);
    store.loadChannelPrograms(streamId)
      .then((list) => { if (current) setPrograms(list); })
      .catch(() => { if (current) setPrograms([]); });
    return () => { current = false; };
  }, [streamId, store]);

  useEffect(() => { if (programs) onCount(programs.length); }, [programs, onCount]);

  const nowMs = now();
  const airing = useMemo(() => (programs ? findAiringProgram(programs, nowMs) : null), [programs, nowMs]);
  const target = useMemo(() => (programs ? findJumpTarget(programs, nowMs) : null), [programs, nowMs]);

  const scrollToTarget = (behavior) => {
    if (!target) return;
    const rows = listRef.current?.querySelectorAll('[data-program-id]') ?? [];
    const row = [...rows].find((element) => element.dataset.programId === target.id);
    row?.scrollIntoView?.({ block: 'center', behavior });
  };
  // The first time a channel's programmes show, the list opens at the target.
  const scrolledFor = useRef(null);
  useEffect(() => {
    if (!programs || programs.length === 0 || scrolledFor.current === streamId) return undefined;
    scrolledFor.current = streamId;
    const timer = setTimeout(() => scrollToTarget('auto'), FIRST_SCROLL_DELAY_MS);
    return () => clearTimeout(timer);
  }, [programs, streamId]); // eslint-disable-line react-hooks/exhaustive-deps

  const replace = (id, changes) => setPrograms((list) => list.map((p) => (p.id === id ? { ...p, ...changes } : p)));

  const onSave = async (program, draft) => {
    const saved = {
      title: draft.title,
      subtitle: draft.subtitle,
      description: draft.description,
      start: draft.start || program.start,
      end: draft.end || program.end,
    };
    try {
      await store.saveProgramOverride({
        id: program.id, stream_id: program.stream_id, ...saved, is_deleted: 0, is_custom: program.is_custom ? 1 : 0,
      });
      replace(program.id, { ...saved, has_override: true });
      return true;
    } catch {
      return false;
    }
  };
  const onDelete = async (program) => {
    try {
      if (program.is_custom) {
        await store.deleteProgramOverride(program.id);
        setPrograms((list) => list.filter((p) => p.id !== program.id));
      } else {
        await store.saveProgramOverride({
          id: program.id, stream_id: program.stream_id, title: program.title, description: program.description,
          start: program.start, end: program.end, is_deleted: 1, is_custom: 0,
        });
        replace(program.id, { is_deleted: true, has_override: true });
      }
    } catch {
      // the list stays as it was
    }
  };
  const onUndo = async (program) => {
    try {
      await store.restoreProgram(program.id);
      replace(program.id, { is_deleted: false });
    } catch {
      // the list stays as it was
    }
  };
  const onAdd = async (draft) => {
    const record = {
      id: newCustomProgramId(now()), stream_id: streamId, title: draft.title.trim(), subtitle: draft.subtitle.trim(),
      description: draft.description.trim(), start: fromLocalInput(draft.start), end: fromLocalInput(draft.end),
    };
    try {
      await store.saveProgramOverride({ ...record, is_deleted: 0, is_custom: 1 });
    } catch {
      return false;
    }
    setPrograms((list) => [...list, { ...record, source_id: '', has_override: true, is_deleted: false, is_custom: true }].sort(byStart));
    setAdding(false);
    return true;
  };

  return (
    <div className="epg-editor-programs-tab">
      <FeedPinBar {...pins} />
      <div className="epg-editor-programs-toolbar">
        <span>{t('editor.programs.showing')} <strong>{channelName}</strong></span>
        {programs && <span className="epg-editor-badge">{t('editor.programs.count', { count: programs.length })}</span>}
        <span className="epg-editor-spacer" />
        {target && (
          <button
            type="button"
            title={t(airing ? 'editor.programs.nowTitle' : 'editor.programs.upcomingTitle')}
            onClick={() => scrollToTarget('smooth')}
          >
            {t(airing ? 'editor.programs.now' : 'editor.programs.upcoming')}
          </button>
        )}
        <button type="button" className="primary" onClick={() => setAdding((value) => !value)}>
          {t(adding ? 'editor.cancel' : 'editor.programs.add')}
        </button>
      </div>
      {adding && <AddProgramForm onAdd={onAdd} />}
      <div className="epg-editor-program-list" ref={listRef}>
        {programs === null && <div className="epg-editor-empty">{t('editor.programs.loading')}</div>}
        {programs?.length === 0 && (
          <div className="epg-editor-empty">
            <p>{t('editor.programs.none')}</p>
            <p>{t('editor.programs.noneHint')}</p>
          </div>
        )}
        {programs?.map((program) => (
          <EpgProgramRow
            key={program.id}
            program={program}
            airing={airing?.id === program.id}
            language={language}
            clockFormat={clockFormat}
            onSave={onSave}
            onDelete={onDelete}
            onUndo={onUndo}
          />
        ))}
      </div>
    </div>
  );
}

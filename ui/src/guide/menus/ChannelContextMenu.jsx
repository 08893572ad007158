import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import ContextMenu, { MenuItem, MenuSeparator } from '../../kit/ContextMenu.jsx';
import ConfirmDialog from '../../kit/ConfirmDialog.jsx';
import MessageDialog from '../../kit/MessageDialog.jsx';
import NameDialog from '../../kit/NameDialog.jsx';
import { db } from '../../library/index.js';
import { libraryAccess } from '../../library/access/index.js';
import { resolvePlayUrl } from '../../sources/index.js';
import { useUIStore } from '../../uiState/uiStore.js';
import { addToRecentChannels, EpgEditorModal } from '../../epg/index.js';
import { addChannelToFailoverGroup, createFailoverGroup } from '../../failover/index.js';
import { quickProbeChannel } from '../../probe/index.js';
import {
  createChannelActions, customDuration, customMinutesField, DEFAULT_QUICK_MINUTES, digitsOnly, durationText, filterGroups,
  localFields, QUICK_DURATIONS, readGroups, SCHEDULE_SPAN_MINUTES, viewerSlots,
} from './channelActions.js';
import { DEFAULT_REPEAT_DAYS } from './programActions.js';
import './menus.css';

/** The page's own services; tests give theirs. */
export const channelMenuServices = () => ({
  db,
  access: libraryAccess,
  resolvePlayUrl,
  storage: () => window.storage,
  clipboard: globalThis.navigator?.clipboard,
  failover: { createFailoverGroup, addChannelToFailoverGroup },
  quickProbe: (channel) => quickProbeChannel(channel),
  addToRecentChannels: (channel) => addToRecentChannels(channel),
  now: () => Date.now(),
});

const RECURRENCES = ['once', 'daily', 'weekly', 'every'];
const HOURS = Array.from({ length: 24 }, (_, i) => String(i).padStart(2, '0'));
const MINUTES = Array.from({ length: 60 }, (_, i) => String(i).padStart(2, '0'));

/** A filter field over a group list: Escape empties it before it closes anything. */
function GroupFilter({ value, onChange }) {
  const { t } = useTranslation('epg');
  return (
    <input type="text" className="channel-menu-field" placeholder={t('channelMenu.searchGroups')}
      aria-label={t('channelMenu.searchGroups')} value={value} autoFocus onChange={(event) => onChange(event.target.value)} />
  );
}

function GroupList({ groups, filter, emptyKey, busyId, onPick }) {
  const { t } = useTranslation('epg');
  if (groups === null) return null;
  const shown = filterGroups(groups, filter);
  if (shown.length === 0) {
    return <div className="channel-menu-empty">{t(groups.length === 0 ? emptyKey : 'channelMenu.noMatchingGroups')}</div>;
  }
  return shown.map((group) => (
    <MenuItem key={group.group_id} disabled={busyId !== null} className={busyId === group.group_id ? 'is-busy' : ''}
      onSelect={() => onPick(group)}>
      {group.name}
    </MenuItem>
  ));
}

/** A local time choice: two selects on the 24-hour clock, else the native time field. */
function TimeField({ label, value, clockFormat, onChange }) {
  const { t } = useTranslation('epg');
  if (clockFormat === '24h') {
    const [hours = '00', minutes = '00'] = String(value).split(':');
    return (
      <span className="channel-menu-row">
        <select aria-label={t('channelMenu.scheduled.hours', { field: label })} value={hours}
          onChange={(event) => onChange(`${event.target.value}:${minutes}`)}>
          {HOURS.map((h) => <option key={h} value={h}>{h}</option>)}
        </select>
        <span>:</span>
        <select aria-label={t('channelMenu.scheduled.minutes', { field: label })} value={minutes}
          onChange={(event) => onChange(`${hours}:${event.target.value}`)}>
          {MINUTES.map((m) => <option key={m} value={m}>{m}</option>)}
        </select>
      </span>
    );
  }
  return (
    <input type="time" className="channel-menu-field" aria-label={t('channelMenu.scheduled.time', { field: label })} value={value}
      onChange={(event) => onChange(event.target.value)} />
  );
}

/**
 * The menu of one guide channel at the pointer, with its five views: the
 * main list, the group and failover-group pickers, quick record and
 * scheduled record. Entries whose action is not given (`sendToSlot`,
 * `onPlayInPopout`, `onPlayExternal`) are left out. While a result shows the
 * menu hides; dismissing the result closes it.
 */
export default function ChannelContextMenu({
  channel, position, layout = 'main', sendToSlot, onPlayInPopout, onPlayExternal, onClose, services,
}) {
  const { t } = useTranslation('epg');
  const clockFormat = useUIStore((s) => s.epgClockFormat);
  const used = useMemo(() => services ?? channelMenuServices(), [services]);
  const actions = useMemo(() => createChannelActions(used, channel), [used, channel]);
  const { name } = actions;
  const [view, setView] = useState('main');
  const [outcome, setOutcome] = useState(null);
  const [editing, setEditing] = useState(false);
  const [busy, setBusy] = useState(null);
  const alive = useRef(true);
  useEffect(() => () => { alive.current = false; }, []);

  // Pickers.
  const [groups, setGroups] = useState(null);
  const [failoverGroups, setFailoverGroups] = useState(null);
  const [filter, setFilter] = useState('');
  const [creating, setCreating] = useState(null);

  // Quick record.
  const [minutes, setMinutes] = useState(DEFAULT_QUICK_MINUTES);
  const [custom, setCustom] = useState({ on: false, hours: '', minutes: '' });
  const [quickTitle, setQuickTitle] = useState(() => t('channelMenu.quick.defaultTitle', { name }));

  // Scheduled record.
  const [form, setForm] = useState(() => {
    const now = used.now();
    const start = localFields(now);
    const end = localFields(now + SCHEDULE_SPAN_MINUTES * 60_000);
    return {
      title: t('channelMenu.scheduled.defaultTitle', { name }),
      startDate: start.date, startTime: start.time, endDate: end.date, endTime: end.time,
      recurrence: 'once', days: String(DEFAULT_REPEAT_DAYS),
    };
  });
  const setField = (field) => (value) => setForm((current) => ({ ...current, [field]: value }));

  const open = (next) => {
    setFilter('');
    setCreating(null);
    setView(next);
    if (next === 'group') readGroups(used.db, 'custom_groups').then((list) => alive.current && setGroups(list));
    if (next === 'failover') readGroups(used.db, 'failover_groups').then((list) => alive.current && setFailoverGroups(list));
  };

  /** Runs a step with `entry` busy, then shows what it answers; nothing to show closes the menu. */
  const run = async (entry, step) => {
    setBusy(entry);
    const answer = await step();
    if (!alive.current) return;
    setBusy(null);
    if (answer) setOutcome(answer);
    else onClose();
  };

  const onEscape = useCallback(() => {
    if (creating !== null) setCreating(null);
    else if (filter) setFilter('');
    else onClose();
  }, [creating, filter, onClose]);

  const closeAfter = (action) => () => {
    onClose();
    action(channel);
  };

  if (editing) return <EpgEditorModal channel={channel} onClose={onClose} />;

  let shown = null;
  if (outcome?.kind === 'confirm') {
    shown = (
      <ConfirmDialog title={t(outcome.title)} message={t(outcome.key)} confirmLabel={t(outcome.confirmKey)}
        cancelLabel={t(outcome.cancelKey)} onCancel={onClose}
        onConfirm={() => { setOutcome(null); run('record', outcome.run); }} />
    );
  } else if (outcome?.kind === 'rename') {
    shown = (
      <NameDialog title={t('channelMenu.renamePrompt.title')} message={t('channelMenu.renamePrompt.message')}
        placeholder={t('channelMenu.renamePrompt.placeholder')} initial={name} saveLabel={t('channelMenu.renamePrompt.confirm')}
        cancelLabel={t('channelMenu.cancel')} allowEmpty closeOnBackdrop={false} onCancel={onClose}
        onSave={(text) => { setOutcome(null); run('rename', () => actions.rename(text)); }} />
    );
  } else if (outcome) {
    shown = (
      <MessageDialog title={t(outcome.title)} message={outcome.text ?? t(outcome.key, outcome.params)}
        buttonLabel={t('channelMenu.messages.ok')} tone={outcome.tone} onClose={onClose} />
    );
  }

  const back = (
    <>
      <MenuSeparator />
      <MenuItem onSelect={() => open('main')}>{`${t('channelMenu.backArrow')}${t('channelMenu.back')}`}</MenuItem>
    </>
  );
  const quickMinutes = custom.on ? customDuration(custom.hours, custom.minutes) : minutes;
  const quickDuration = durationText(quickMinutes);
  const typeCustom = (part, text) => setCustom((current) => ({
    ...current, on: true, [part]: part === 'minutes' ? customMinutesField(text) : digitsOnly(text),
  }));

  let body;
  if (view === 'group') {
    body = (
      <>
        <div className="channel-menu-head">{t('channelMenu.addToGroup')}</div>
        <GroupFilter value={filter} onChange={setFilter} />
        <GroupList groups={groups} filter={filter} emptyKey="channelMenu.noGroups" busyId={busy}
          onPick={(group) => run(group.group_id, () => actions.addToGroup(group))} />
        {back}
      </>
    );
  } else if (view === 'failover') {
    const create = () => {
      const groupName = String(creating ?? '').trim();
      if (groupName) run('create', () => actions.createFailoverGroup(groupName));
    };
    body = (
      <>
        <div className="channel-menu-head">{t('channelMenu.addToFailoverGroup')}</div>
        <GroupFilter value={filter} onChange={setFilter} />
        {creating === null ? (
          <MenuItem onSelect={() => setCreating('')}>{t('channelMenu.createFailoverGroup')}</MenuItem>
        ) : (
          <div className="channel-menu-row">
            <input type="text" className="channel-menu-field" placeholder={t('channelMenu.groupName')} aria-label={t('channelMenu.groupName')}
              value={creating} autoFocus onChange={(event) => setCreating(event.target.value)}
              onKeyDown={(event) => { if (event.key === 'Enter') create(); }} />
            <button type="button" className="btn-primary" disabled={busy !== null} onClick={create}>{t('channelMenu.create')}</button>
            <button type="button" className="btn-secondary" onClick={() => setCreating(null)}>{t('channelMenu.cancel')}</button>
          </div>
        )}
        <GroupList groups={failoverGroups} filter={filter} emptyKey="channelMenu.noFailoverGroups" busyId={busy}
          onPick={(group) => run(group.group_id, () => actions.addToFailoverGroup(group))} />
        {back}
      </>
    );
  } else if (view === 'quick') {
    body = (
      <div className="channel-menu-form">
        <div className="channel-menu-head">{t('channelMenu.quick.title', { name })}</div>
        <label className="channel-menu-label">
          <span>{t('channelMenu.quick.recordingTitle')}</span>
          <input type="text" className="channel-menu-field" value={quickTitle} placeholder={t('channelMenu.quick.defaultTitle', { name })}
            onChange={(event) => setQuickTitle(event.target.value)} />
        </label>
        <div className="channel-menu-presets" role="radiogroup" aria-label={t('channelMenu.quick.duration')}>
          {QUICK_DURATIONS.map((value) => {
            const active = !custom.on && minutes === value;
            return (
              <button key={value} type="button" role="radio" aria-checked={active}
                className={`program-dialog-preset${active ? ' is-active' : ''}`}
                onClick={() => { setMinutes(value); setCustom((current) => ({ ...current, on: false })); }}>
                {value < 60 ? t('channelMenu.quick.minutes', { count: value }) : t('channelMenu.quick.hour', { count: value / 60 })}
              </button>
            );
          })}
        </div>
        <div className="channel-menu-label">
          <span>{t('channelMenu.quick.custom')}</span>
          <span className="channel-menu-row">
            <input type="text" inputMode="numeric" className="channel-menu-field channel-menu-number" aria-label={t('channelMenu.quick.hr')}
              value={custom.hours} onChange={(event) => typeCustom('hours', event.target.value)} />
            <span>{t('channelMenu.quick.hr')}</span>
            <input type="text" inputMode="numeric" className="channel-menu-field channel-menu-number" aria-label={t('channelMenu.quick.m')}
              value={custom.minutes} onChange={(event) => typeCustom('minutes', event.target.value)} />
            <span>{t('channelMenu.quick.m')}</span>
          </span>
        </div>
        <div className="channel-menu-row channel-menu-actions">
          <button type="button" className="btn-secondary" onClick={() => open('main')}>{t('channelMenu.back')}</button>
          <button type="button" className="btn-primary" disabled={busy !== null || quickMinutes === 0}
            onClick={() => run('record', () => actions.quickRecord(quickMinutes, quickTitle, t('channelMenu.quick.defaultTitle', { name })))}>
            {busy === 'record'
              ? t('channelMenu.quick.starting')
              : t('channelMenu.quick.record', { duration: t(quickDuration.key, quickDuration.params) })}
          </button>
        </div>
      </div>
    );
  } else if (view === 'custom') {
    const when = (field, dateKey, timeKey) => (
      <div className="channel-menu-label">
        <span>{field}</span>
        <span className="channel-menu-row">
          <input type="date" className="channel-menu-field" aria-label={t('channelMenu.scheduled.date', { field })} value={form[dateKey]}
            onChange={(event) => setField(dateKey)(event.target.value)} />
          <TimeField label={field} value={form[timeKey]} clockFormat={clockFormat} onChange={setField(timeKey)} />
        </span>
      </div>
    );
    body = (
      <div className="channel-menu-form">
        <div className="channel-menu-head">{t('channelMenu.scheduled.title')}</div>
        <label className="channel-menu-label">
          <span>{t('channelMenu.scheduled.recordingTitle')}</span>
          <input type="text" className="channel-menu-field" value={form.title} onChange={(event) => setField('title')(event.target.value)} />
        </label>
        {when(t('channelMenu.scheduled.start'), 'startDate', 'startTime')}
        {when(t('channelMenu.scheduled.end'), 'endDate', 'endTime')}
        <label className="channel-menu-label">
          <span>{t('channelMenu.scheduled.recurrence')}</span>
          <select value={form.recurrence} onChange={(event) => setField('recurrence')(event.target.value)}>
            {RECURRENCES.map((value) => <option key={value} value={value}>{t(`channelMenu.scheduled.${value}`)}</option>)}
          </select>
        </label>
        {form.recurrence === 'every' && (
          <label className="channel-menu-label">
            <span>{t('channelMenu.scheduled.days')}</span>
            <input type="number" min="1" className="channel-menu-field channel-menu-number" value={form.days}
              onChange={(event) => setField('days')(event.target.value)} />
          </label>
        )}
        <div className="channel-menu-row channel-menu-actions">
          <button type="button" className="btn-secondary" onClick={() => open('main')}>{t('channelMenu.cancel')}</button>
          <button type="button" className="btn-primary" disabled={busy !== null}
            onClick={() => run('record', () => actions.scheduleRecord(form, t('channelMenu.scheduled.defaultTitle', { name })))}>
            {t(busy === 'record' ? 'channelMenu.scheduled.scheduling' : 'channelMenu.scheduled.schedule')}
          </button>
        </div>
      </div>
    );
  } else {
    const slots = sendToSlot ? viewerSlots(layout) : [];
    const players = [
      onPlayInPopout && <MenuItem key="popout" onSelect={closeAfter(onPlayInPopout)}>{t('channelMenu.playInPopout')}</MenuItem>,
      onPlayExternal && <MenuItem key="external" onSelect={closeAfter(onPlayExternal)}>{t('channelMenu.playExternal')}</MenuItem>,
    ].filter(Boolean);
    body = (
      <>
        {slots.map((slot) => (
          <MenuItem key={slot} disabled={busy !== null}
            onSelect={() => run(`slot${slot}`, async () => { await actions.sendToViewer(slot, sendToSlot).catch(() => {}); return null; })}>
            {t('channelMenu.sendToViewer', { slot })}
          </MenuItem>
        ))}
        {slots.length > 0 && <MenuSeparator />}
        {players}
        {players.length > 0 && <MenuSeparator />}
        <MenuItem onSelect={() => open('custom')}>{t('channelMenu.record')}</MenuItem>
        <MenuItem onSelect={() => open('quick')}>{t('channelMenu.quickRecord')}</MenuItem>
        <MenuSeparator />
        <MenuItem onSelect={() => open('group')}>{`${t('channelMenu.addToGroup')}${t('channelMenu.more')}`}</MenuItem>
        <MenuItem onSelect={() => open('failover')}>{`${t('channelMenu.addToFailoverGroup')}${t('channelMenu.more')}`}</MenuItem>
        <MenuSeparator />
        <MenuItem disabled={busy !== null} onSelect={() => run('copy', () => actions.copyStreamUrl())}>{t('channelMenu.copyUrl')}</MenuItem>
        <MenuItem onSelect={() => setEditing(true)}>{t('channelMenu.editEpg')}</MenuItem>
        <MenuItem onSelect={closeAfter(used.quickProbe)}>{t('channelMenu.quickProbe')}</MenuItem>
        <MenuSeparator />
        <MenuItem onSelect={() => setOutcome({ kind: 'rename' })}>{t('channelMenu.rename')}</MenuItem>
        <MenuItem disabled={busy !== null} onSelect={() => run('hide', () => actions.hide())}>{t('channelMenu.hide')}</MenuItem>
        <MenuItem onSelect={onClose}>{t('channelMenu.cancel')}</MenuItem>
      </>
    );
  }

  return (
    <>
      <ContextMenu position={position} label={name || t('channelMenu.label')} onClose={onClose} onEscape={onEscape}
        hidden={shown !== null} className={`channel-context-menu is-${view}`}>
        {body}
      </ContextMenu>
      {shown && createPortal(shown, document.body)}
    </>
  );
}

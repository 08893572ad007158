import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { toEpochMs } from '../../epg/index.js';
import VirtualList from '../../kit/VirtualList.jsx';
import Icon from '../../kit/icons.jsx';
import { useEscapeKey } from '../../kit/useEscapeKey.js';
import { useEpgClockFormat } from '../../uiState/uiStore.js';
import { formatClock } from '../layout.js';
import { hasArchive } from '../ProgramBlock.jsx';
import {
  daysAgo, defaultDay, groupByDay, isRunning, loadChannelSchedule, scheduleRows, stickyHeader,
} from './scheduleData.js';
import '../../kit/dialog.css';
import './schedule.css';

const CLOCK_REFRESH_MS = 60_000;
const DAY_ROW_HEIGHT = 48;
const CARD_HEIGHT = 62;
const OVERSCAN = 8;
const MENU_GAP_PX = 4;

const minutesOf = (program) => Math.max(1, Math.round((toEpochMs(program.end) - toEpochMs(program.start)) / 60_000));

function useDayTexts(now) {
  const { t, i18n } = useTranslation('epg');
  return useMemo(() => {
    const thisYear = new Date(now).getFullYear();
    // One formatter per form of date: making one for each date drawn took
    // about half of every render of the dialog.
    const formats = new Map();
    const dateText = (time, length) => {
      const otherYear = new Date(time).getFullYear() !== thisYear;
      const key = `${length}:${otherYear}`;
      if (!formats.has(key)) {
        formats.set(key, new Intl.DateTimeFormat(i18n.language, {
          weekday: length, month: length, day: 'numeric', ...(otherYear ? { year: 'numeric' } : {}),
        }));
      }
      return formats.get(key).format(time);
    };
    const relative = (time) => ({ 0: t('today'), 1: t('yesterday'), [-1]: t('schedule.tomorrow') })[daysAgo(time, now)] ?? null;
    return {
      chip: (time) => relative(time) ?? dateText(time, 'short'),
      separator: (time) => ({ date: dateText(time, 'long'), tag: relative(time), today: daysAgo(time, now) === 0 }),
      short: (time) => dateText(time, 'short'),
    };
  }, [now, t, i18n.language]);
}

function DaySeparator({ start, count, texts, hidden = false, sticky = false, push = 0 }) {
  const { date, tag, today } = texts.separator(start);
  const classes = ['vap-day'];
  if (today) classes.push('is-today');
  if (sticky) classes.push('vap-day--sticky');
  if (hidden) classes.push('is-covered');
  return (
    <div className={classes.join(' ')} style={sticky ? { transform: `translateY(${-push}px)` } : undefined}>
      <span className="vap-day__date">{date}</span>
      {tag && <span className="vap-day__tag">{tag}</span>}
      <span className="vap-day__count">{count}</span>
    </div>
  );
}

const ProgramCard = memo(function ProgramCard({ program, channel, now, clockFormat, texts, onCatchup, onMenu }) {
  const { t } = useTranslation('epg');
  const start = toEpochMs(program.start);
  const end = toEpochMs(program.end);
  const running = isRunning(program, now);
  const ended = end <= now;
  const catchup = ended && hasArchive(channel) && Boolean(onCatchup);
  const times = `${formatClock(start, clockFormat)} – ${formatClock(end, clockFormat)}`;
  const tooltip = [
    program.title, program.subtitle, `${texts.short(start)} • ${times}`, program.description,
    catchup ? t('clickToPlayCatchup') : t('schedule.tip'),
  ].filter(Boolean).join('\n');
  const classes = ['vap-card'];
  if (running) classes.push('is-current');
  if (ended) classes.push('is-past');
  if (catchup) classes.push('clickable');
  const play = (event) => {
    event?.stopPropagation();
    onCatchup(program);
  };
  return (
    <div
      className={classes.join(' ')}
      title={tooltip}
      role={catchup ? 'button' : undefined}
      tabIndex={catchup ? 0 : undefined}
      onClick={catchup ? play : undefined}
      onKeyDown={catchup ? (event) => {
        if (event.key === 'Enter' || event.key === ' ') {
          event.preventDefault();
          play(event);
        }
      } : undefined}
      onContextMenu={onMenu ? (event) => {
        event.preventDefault();
        onMenu(program, { x: event.clientX, y: event.clientY });
      } : undefined}
    >
      <span className={`vap-card__time${running ? ' is-live' : ''}`}>{times}</span>
      <div className="vap-card__body">
        <div className="vap-card__title">
          <span>{program.title}</span>
          {running && <span className="vap-card__running">{t('running')}</span>}
        </div>
        {program.subtitle && <div className="vap-card__subtitle">{program.subtitle}</div>}
        {program.description && <div className="vap-card__description">{program.description}</div>}
      </div>
      <div className="vap-card__actions">
        {catchup && (
          <button type="button" className="vap-card__catchup" title={t('clickToPlayCatchup')} onClick={play}>
            {t('schedule.catchup')}
          </button>
        )}
        {onMenu && (
          <button
            type="button"
            className="vap-card__more"
            aria-label={t('schedule.moreOptions')}
            title={t('schedule.moreOptions')}
            onClick={(event) => {
              event.stopPropagation();
              const rect = event.currentTarget.getBoundingClientRect();
              onMenu(program, { x: rect.left, y: rect.bottom + MENU_GAP_PX });
            }}
          >
            ⋯
          </button>
        )}
      </div>
    </div>
  );
});

/** Reads the schedule each time the dialog opens or the channel changes; an answer for an older read is dropped. */
function useSchedule(open, streamId, clockRef, load) {
  const [programs, setPrograms] = useState(null);
  const latest = useRef(0);
  const loadRef = useRef(load);
  loadRef.current = load;
  useEffect(() => {
    const request = ++latest.current;
    setPrograms(null);
    if (!open || !streamId) return;
    Promise.resolve()
      .then(() => loadRef.current(streamId, clockRef.current()))
      .catch(() => [])
      .then((list) => {
        if (request === latest.current) setPrograms(list ?? []);
      });
  }, [open, streamId, clockRef]);
  return programs;
}

const defaultLoad = (streamId, now) => loadChannelSchedule(streamId, now);

/**
 * The whole stored schedule of one channel by day, with day chips, a search,
 * catch-up of ended programmes and the programme menu on every card.
 * `renderProgramMenu({ program, channel, position, hasCatchup, onClose })`
 * draws that menu; `clock` and `load` are the time and the schedule read.
 */
export default function ChannelScheduleDialog({
  open, channel, onClose, onCatchup, renderProgramMenu, clock = Date.now, load = defaultLoad,
}) {
  const { t } = useTranslation('epg');
  const clockFormat = useEpgClockFormat();
  const [now, setNow] = useState(clock);
  const [day, setDay] = useState(null);
  const [search, setSearch] = useState('');
  const [menu, setMenu] = useState(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [drawn, setDrawn] = useState([]);
  const scrollRef = useRef(null);
  const listRef = useRef(null);
  const pendingScroll = useRef(false);
  const streamId = channel?.stream_id ?? null;
  const clockRef = useRef(clock);
  clockRef.current = clock;

  useEffect(() => {
    if (!open) return undefined;
    const read = () => setNow(clockRef.current());
    read();
    setDay(null);
    setSearch('');
    setMenu(null);
    setScrollTop(0);
    const timer = setInterval(read, CLOCK_REFRESH_MS);
    return () => clearInterval(timer);
  }, [open, streamId]);

  const programs = useSchedule(open, streamId, clockRef, load);
  const groups = useMemo(() => groupByDay(programs ?? []), [programs]);
  const texts = useDayTexts(now);
  const chips = useMemo(() => groups.map((group) => ({
    key: group.key, label: texts.chip(group.start), count: group.programs.length,
  })), [groups, texts]);

  // The first day is chosen in the render that brings the schedule, not in
  // an effect after it: that would draw the dialog once more for nothing.
  if (programs && day === null && groups.length > 0) setDay(defaultDay(groups, now));

  const rows = useMemo(() => (day === null ? [] : scheduleRows(groups, day, search)), [groups, day, search]);
  const rowsRef = useRef(rows);
  rowsRef.current = rows;
  const dayRef = useRef(day);
  dayRef.current = day;
  const searching = search.trim() !== '';

  // A chosen day scrolls once, as soon as its list draws: the running card to the middle, else to the top.
  useLayoutEffect(() => {
    if (day !== null && !searching) pendingScroll.current = true;
  }, [day, streamId]); // eslint-disable-line react-hooks/exhaustive-deps
  // Only the sticky day header of "All" follows the drawn rows and the
  // scroll offset; on a single day they would redraw the dialog for nothing.
  const onVirtualItemsChange = useCallback((items) => {
    if (dayRef.current === 'all') {
      setDrawn(items);
      setScrollTop(scrollRef.current?.scrollTop ?? 0);
    }
    if (!pendingScroll.current || items.length === 0) return;
    pendingScroll.current = false;
    const index = rowsRef.current.findIndex((row) => row.kind === 'program' && isRunning(row.program, now));
    if (index >= 0) listRef.current?.scrollToIndex({ index, align: 'center' });
    else if (scrollRef.current) scrollRef.current.scrollTop = 0;
  }, [now]);

  const closeMenu = useCallback(() => setMenu(null), []);
  const openMenu = useCallback((program, position) => setMenu({ program, position }), []);
  useEscapeKey(() => onClose?.(), { active: Boolean(open) && !menu, first: true });

  const requestCatchup = useCallback((program) => {
    onCatchup(channel, program.title, toEpochMs(program.raw_start ?? program.start), minutesOf(program), program.description ?? '');
    onClose?.();
  }, [channel, onCatchup, onClose]);

  if (!open || !channel) return null;

  const total = programs?.length ?? 0;
  const sticky = day === 'all' ? stickyHeader(rows, drawn, scrollTop) : null;
  const archive = hasArchive(channel);
  const renderRow = (row, index) => (row.kind === 'day'
    ? <DaySeparator start={row.start} count={row.count} texts={texts} hidden={sticky?.hiddenIndex === index} />
    : (
      <ProgramCard
        program={row.program}
        channel={channel}
        now={now}
        clockFormat={clockFormat}
        texts={texts}
        onCatchup={onCatchup ? requestCatchup : undefined}
        onMenu={renderProgramMenu ? openMenu : undefined}
      />
    ));

  let body;
  if (programs === null) body = <div className="vap-state">{t('schedule.loading')}</div>;
  else if (groups.length === 0) body = <div className="vap-state">{t('noProgramInformation')}</div>;
  else if (rows.length === 0 && day !== null) {
    body = (
      <div className="vap-state">
        <p>{t('schedule.noMatches')}</p>
        <div className="vap-state__actions">
          {searching && <button type="button" onClick={() => setSearch('')}>{t('clearSearch')}</button>}
          {day !== 'all' && <button type="button" onClick={() => setDay('all')}>{t('schedule.searchAllDays')}</button>}
        </div>
      </div>
    );
  } else {
    body = (
      <VirtualList
        key={`${day}:${streamId}`}
        ref={listRef}
        items={rows}
        renderItem={renderRow}
        getKey={(row) => row.key}
        estimateItemHeight={(index) => (rowsRef.current[index]?.kind === 'day' ? DAY_ROW_HEIGHT : CARD_HEIGHT)}
        overscan={OVERSCAN}
        scrollRef={scrollRef}
        onVirtualItemsChange={onVirtualItemsChange}
      />
    );
  }

  return createPortal(
    <div className="modal-backdrop vap-backdrop" role="presentation" onMouseDown={() => onClose?.()}>
      <div
        className="modal vap-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="vap-title"
        onMouseDown={(event) => event.stopPropagation()}
      >
        <header className="dialog-head vap-head">
          <div className="vap-channel">
            {channel.stream_icon
              ? <img className="vap-channel__logo" src={channel.stream_icon} alt="" />
              : <span className="vap-channel__logo vap-channel__logo--icon"><Icon name="tv" size={22} /></span>}
            <h3 id="vap-title">{channel.name}</h3>
            {programs !== null && (
              <span className="vap-badge">
                {`${t('schedule.days', { count: groups.length })} • ${t('schedule.programs', { count: total })}`}
              </span>
            )}
            {archive && <span className="vap-badge vap-badge--catchup" title={t('schedule.catchupSupported')}>{t('schedule.catchup')}</span>}
          </div>
          <button type="button" className="dialog-close" aria-label={t('close')} title={t('close')} onClick={() => onClose?.()}>✕</button>
        </header>
        <div className="vap-toolbar">
          <div className="vap-search">
            <input
              type="text"
              className="dialog-field"
              value={search}
              placeholder={t('schedule.searchPlaceholder')}
              aria-label={t('schedule.searchPlaceholder')}
              onChange={(event) => setSearch(event.target.value)}
            />
            {search && <button type="button" onClick={() => setSearch('')}>{t('schedule.clear')}</button>}
          </div>
          {groups.length > 0 && (
            <div className="vap-chips" role="group">
              <button type="button" className={`vap-chip${day === 'all' ? ' is-active' : ''}`} aria-pressed={day === 'all'} onClick={() => setDay('all')}>
                <span>{t('schedule.all')}</span><span className="vap-chip__count">{total}</span>
              </button>
              {chips.map((chip) => (
                <button
                  key={chip.key}
                  type="button"
                  className={`vap-chip${day === chip.key ? ' is-active' : ''}`}
                  aria-pressed={day === chip.key}
                  onClick={() => setDay(chip.key)}
                >
                  <span>{chip.label}</span><span className="vap-chip__count">{chip.count}</span>
                </button>
              ))}
            </div>
          )}
        </div>
        <div className="vap-list-frame">
          {sticky && (
            <DaySeparator start={sticky.header.start} count={sticky.header.count} texts={texts} sticky push={sticky.push} />
          )}
          <div className="vap-list" ref={scrollRef} onScroll={day === 'all' ? (event) => setScrollTop(event.currentTarget.scrollTop) : undefined}>
            {body}
          </div>
        </div>
        <footer className="vap-footer">
          <span>{t('schedule.tip')}</span>
          <span>{t('schedule.escToClose')}</span>
        </footer>
        {menu && renderProgramMenu?.({
          program: menu.program, channel, position: menu.position, hasCatchup: archive, onClose: closeMenu,
        })}
      </div>
    </div>,
    document.body,
  );
}

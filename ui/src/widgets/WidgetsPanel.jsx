import { useTranslation } from 'react-i18next';
import ContextMenu, { MenuItem, MenuSeparator } from '../kit/ContextMenu.jsx';
import { RECENT_WIDGET_LIMIT, addChoice, removeChoice, widgetLists } from './choices.js';
import { useCustomGroups } from './useCustomGroups.js';
import './widgets.css';

// The texts of each list entry, in the panel's words and in the context menu's.
const PANEL = {
  modes: { autohide: 'panel.autohide', persistent: 'panel.persistent' },
  active: {
    sports: ['panel.liveSports', 'panel.stopLiveSports'],
    sidebar: ['panel.liveGameSidebar', 'panel.removeLiveGameSidebar'],
    recent: ['panel.recent', 'panel.stopRecent'],
    favorites: ['panel.favorites', 'panel.stopFavorites'],
    'whats-next': ['panel.whatsNext', 'panel.stopWhatsNext'],
    custom: ['panel.customGroup', 'panel.stopCustomGroup'],
  },
  add: {
    'sports-autohide': 'panel.addLiveSportsAutohide',
    'sports-persistent': 'panel.addLiveSportsPersistent',
    sidebar: 'panel.liveGameSidebar',
    recent: 'panel.recent',
    favorites: 'panel.favorites',
    'whats-next': 'panel.whatsNext',
    custom: 'panel.addCustomGroup',
  },
};
const MENU = {
  modes: { autohide: 'menu.autohide', persistent: 'menu.persistent' },
  active: {
    ...PANEL.active,
    sports: ['menu.liveSports', 'menu.stopLiveSports'],
    recent: ['menu.recent', 'menu.stopRecent'],
    favorites: ['panel.favorites', 'menu.stopFavorites'],
    'whats-next': ['menu.whatsNext', 'menu.stopWhatsNext'],
    custom: ['menu.customGroup', 'menu.stopCustomGroup'],
  },
  add: {
    ...PANEL.add,
    'sports-autohide': 'menu.addLiveSportsAutohide',
    'sports-persistent': 'menu.addLiveSportsPersistent',
    custom: 'menu.addCustomGroup',
  },
};

function useEntries(words, choices, onChoose, onPickGroup) {
  const { t } = useTranslation('widgets');
  const groups = useCustomGroups();
  const names = new Map(groups.map((group) => [String(group.group_id), group.name]));
  const lists = widgetLists(choices);
  const active = lists.active.map((entry) => {
    const [label, stop] = words.active[entry.id];
    const mode = entry.mode ? t(words.modes[entry.mode]) : undefined;
    const group = entry.groupId !== undefined ? names.get(String(entry.groupId)) : undefined;
    return {
      key: entry.groupId !== undefined ? `custom-${entry.groupId}` : entry.id,
      label: t(label, { mode, count: RECENT_WIDGET_LIMIT }),
      detail: group,
      stop: t(stop),
      onStop: () => onChoose(...removeChoice(entry, choices)),
    };
  });
  const add = lists.add.map((id) => ({
    key: id,
    label: t(words.add[id]),
    onAdd: () => {
      const change = addChoice(id);
      if (change) onChoose(...change);
      else onPickGroup();
    },
  }));
  return { active, add };
}

/**
 * The add and remove panel the empty player shows. `choices` are the app root's widget choices; `onChoose`
 * (name, value) changes one; `onPickGroup` opens the custom group picker.
 */
export function WidgetsPanel({ choices, onChoose, onPickGroup }) {
  const { t } = useTranslation('widgets');
  const { active, add } = useEntries(PANEL, choices, onChoose, onPickGroup);
  return (
    <div className="widgets-panel" role="region" aria-label={t('panel.title')}>
      {active.length > 0 && (
        <div className="widgets-panel__section">
          <h3>{t('panel.active')}</h3>
          <ul>
            {active.map((entry) => (
              <li key={entry.key} className="widgets-panel__active">
                <span>{entry.label}{entry.detail && <span className="widgets-panel__detail">{entry.detail}</span>}</span>
                <button type="button" className="widgets-panel__remove" title={entry.stop} aria-label={entry.stop}
                  onClick={entry.onStop}>{t('panel.remove')}</button>
              </li>
            ))}
          </ul>
        </div>
      )}
      <div className="widgets-panel__section">
        <h3>{t('panel.add')}</h3>
        <div className="widgets-panel__adds">
          {add.map((entry) => (
            <button key={entry.key} type="button" className="widgets-panel__add" onClick={entry.onAdd}>{entry.label}</button>
          ))}
        </div>
      </div>
    </div>
  );
}

/** The player area's context menu: the same two lists at the pointer; any choice closes it. */
export function PlayerWidgetMenu({ position, choices, onChoose, onPickGroup, onClose }) {
  const { t } = useTranslation('widgets');
  const close = (work) => () => {
    onClose();
    work();
  };
  const { active, add } = useEntries(MENU, choices, onChoose, onPickGroup);
  return (
    <ContextMenu position={position} onClose={onClose} label={t('menu.label')} className="player-widget-menu">
      {active.length > 0 && (
        <>
          <div className="context-menu__title">{t('menu.active')}</div>
          {active.map((entry) => (
            <MenuItem key={entry.key} onSelect={close(entry.onStop)}>
              {entry.stop}
              <span className="context-menu__badge">{entry.detail ?? entry.label}</span>
            </MenuItem>
          ))}
          <MenuSeparator />
        </>
      )}
      <div className="context-menu__title">{t('menu.add')}</div>
      {add.map((entry) => <MenuItem key={entry.key} onSelect={close(entry.onAdd)}>{entry.label}</MenuItem>)}
    </ContextMenu>
  );
}

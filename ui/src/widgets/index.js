// Home widgets over the playing channel and the live sports overlays; the app root holds the choices and
// places them.
export {
  RECENT_WIDGET_LIMIT, activeBarKeys, orderBarKeys, moveBarKey, barShown, panelShown, isOnDemandItem, isCrowdedLayout,
  withCustomGroup,
} from './choices.js';
export { WidgetBar } from './WidgetBar.jsx';
export { WidgetsPanel, PlayerWidgetMenu } from './WidgetsPanel.jsx';
export { CustomGroupPicker } from './CustomGroupPicker.jsx';
export { LiveSportsTicker } from './sports/LiveSportsTicker.jsx';
export { LiveGamesSidebar } from './sports/LiveGamesSidebar.jsx';
export { LiveGamesModal } from './sports/LiveGamesModal.jsx';
export { SendToScreenPicker } from './sports/SendToScreenPicker.jsx';

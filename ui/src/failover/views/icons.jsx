import { LineIcon } from '../../kit/icons.jsx';

const LINK = 'M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1';
const GEAR = 'M12 15a3 3 0 1 0 0-6 3 3 0 0 0 0 6zM19 12l2-1-1-3-2 .5-1.5-1.5.5-2-3-1-1 2h-2l-1-2-3 1 .5 2L6 7.5 4 7 3 10l2 1v2l-2 1 1 3 2-.5 1.5 1.5-.5 2 3 1 1-2h2l1 2 3-1-.5-2 1.5-1.5 2 .5 1-3-2-1z';
const TEAM = 'M12 3l7 3v5c0 5-3 8-7 10-4-2-7-5-7-10V6z';

export const LinkIcon = ({ size = 16 }) => <LineIcon d={LINK} size={size} />;
export const GearIcon = ({ size = 16 }) => <LineIcon d={GEAR} size={size} />;
export const TeamIcon = ({ size = 16 }) => <LineIcon d={TEAM} size={size} />;

export { OrderRow } from "./OrderRow";
export { formatTotal } from "./format";

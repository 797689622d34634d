/*! receipt-print 1.2.0 | MIT | a copy of the library, as the .NET templates keep client libraries */
(function (root) {
  function fit(width, page) {
    return Math.max(width, page);
  }
  function print(node) {
    try {
      root.print(node);
    } catch (e) {}
  }
  root.receiptPrint = { fit: fit, print: print };
})(window);

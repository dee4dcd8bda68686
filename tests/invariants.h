// What must hold over the ERP, photo and store databases once the cycles have nothing
// left to do, however many statements failed on the way: nothing lost, nothing doubled.
// The checks read the three test databases through one admin connection to each server,
// with database-qualified names, and compare across the servers in the test.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "tests/test_server.h"

namespace quendrel::testing {

class InvariantChecker {
 public:
  // `imported_orders`: the codigo of every store order that the cycles were to import.
  // Orders imported before (flagged "S" from the start) only need their one ERP order.
  InvariantChecker(AdminConnections& db, std::set<std::string> imported_orders)
      : db_(db), imported_orders_(std::move(imported_orders)) {}

  // Every check below; each single comparison counts as one check.
  void CheckAll();

  // Every store order is "S" and has exactly one ERP order, with the store's items
  // (product, quantity and value, as multisets), the customer linked to the store
  // user, and the installments of its condition without duplicates. No ERP item or
  // installment belongs to a codigo without an ERP order.
  void CheckOrders();
  // Every store user is "S" and linked both ways; no ERP customer is doubled.
  void CheckCustomers();
  // The store holds the final values of the settings, every fee, product and photo,
  // and the ERP rows that carry them are flagged as sent.
  void CheckSettings();
  void CheckFees();
  void CheckProducts();
  void CheckPhotos();
  // Every status of an ERP order that came from the store is in the store order, and
  // the ERP order is flagged as sent.
  void CheckStatus();

  // Counts one check, and a violation when `ok` is false.
  void Check(bool ok, const std::string& what);

  int checks() const { return checks_; }
  const std::vector<std::string>& violations() const { return violations_; }

 private:
  void CheckInstallments(const std::string& store_order, const std::string& erp_order);

  AdminConnections& db_;
  std::set<std::string> imported_orders_;
  int checks_ = 0;
  std::vector<std::string> violations_;
};

// Rows that a cycle still has to carry: fees, products and photos flagged "N", store
// users and orders flagged "N", and ERP order statuses not sent yet to an existing store
// order. The store settings travel in every cycle and are not counted.
long long PendingRows(AdminConnections& db);

}  // namespace quendrel::testing

-- ERP event log table.
CREATE TABLE log_monitor (
  codigo INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  data DATE,
  hora TIME,
  monitor VARCHAR(20),
  descricao TEXT
) ENGINE=InnoDB;
